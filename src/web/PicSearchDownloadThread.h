#pragma once
// The PicSearch engine: its result pages give the thumbnail and the dimensions (read by
// its definition, engines/picsearch.json); the source address and the referring page come
// from each picture's information page, a step the definition language does not express
// and that stays compiled here. 16 results a page.
#include "web/DefinedDownloadThread.h"

class TPicSearchDownloadThread : public TDefinedDownloadThread {
public:
    // The name of the definition whose crawl takes this step.
    static constexpr const char* Name = "picsearch";

    // engine: the loaded definition named Name.
    TPicSearchDownloadThread(TEngineDefinitionPtr engine, TSearchInfoPtr search, TFilterPtr filter);

    // Reads the picture's information page for its source and referrer; always true.
    bool ExtraStep(TPictureInfo& record) override;

    // The address of the information page of the picture with the thumbnail thumbUrl: on
    // the server of the engine's result pages.
    static std::string InfoPageUrl(const TEngineDefinition& engine, const std::string& thumbUrl);
    // Fills SrcPicUrl and SrcPicReferUrl from an information page; a field whose markers
    // are missing becomes empty. Throws EUrlDecodeError.
    static void ReadInfoPage(std::string info, TPictureInfo& record);
};
