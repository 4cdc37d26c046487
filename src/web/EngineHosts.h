#pragma once
// The web servers of the five image-search engines. Every query, information page and
// thumbnail prefix of the engine adapters is built on these names and nothing else; a
// proxy (the options of section Proxy) decides where the requests actually go.

// Google image search.
inline constexpr const char* GoogleHost = "images.google.com";
// PicSearch: result pages and the per-picture information pages.
inline constexpr const char* PicSearchHost = "www.picsearch.com";
// Yahoo image search.
inline constexpr const char* YahooHost = "images.search.yahoo.com";
// Ditto: result pages, and the separate host that serves its thumbnails.
inline constexpr const char* DittoHost = "www.ditto.com";
inline constexpr const char* DittoThumbHost = "thumbs.ditto.com";
// Clipart gallery: result pages and thumbnails on the same host.
inline constexpr const char* ClipartHost = "www.clipart.com";
