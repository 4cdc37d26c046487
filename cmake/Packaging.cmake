# Installing Kestra as a desktop program (cmake --install) and its Debian package
# (cpack -G DEB, or scripts/package.sh). An installed program never writes beside itself:
# it keeps its files in the user's folders (src/core/DataLocation.h) and copies the
# delivered database, installed here as a read-only template, on its first start.
include(GNUInstallDirs)

# Installing and packaging never build: scripts/package.sh builds first, and the package
# test makes its package from the build it belongs to without walking every target again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(KESTRA_APP_ID example.kestra_soft.Kestra)
set(KESTRA_DESKTOP_ID ${KESTRA_APP_ID}.desktop)
# The window names its desktop entry, so that desktops show the entry's name and icon.
target_compile_definitions(kestra PRIVATE KESTRA_APP_ID="${KESTRA_APP_ID}")
set(KESTRA_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/kestra)
set(KESTRA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kestra)

install(TARGETS kestra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The templates are made from the sources at install time, never taken from a folder a
# program has run in: the engine definitions straight from engines/, the database from
# db/schema.sql into a fresh file.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/engines/ DESTINATION ${KESTRA_SHARE_DIR}/engines
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        FILES_MATCHING PATTERN "*.json")
set(KESTRA_PACKAGE_TEMPLATE ${CMAKE_BINARY_DIR}/package-template/Kestra.mdb)
install(CODE "
    file(REMOVE \"${KESTRA_PACKAGE_TEMPLATE}\")
    file(MAKE_DIRECTORY \"${CMAKE_BINARY_DIR}/package-template\")
    execute_process(COMMAND \"${SQLITE3_SHELL}\" -bail \"${KESTRA_PACKAGE_TEMPLATE}\"
                    INPUT_FILE \"${KESTRA_SCHEMA}\" RESULT_VARIABLE made)
    if(NOT made EQUAL 0)
        message(FATAL_ERROR \"cannot make the template database from ${KESTRA_SCHEMA}\")
    endif()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${KESTRA_SHARE_DIR}\" TYPE FILE
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
         FILES \"${KESTRA_PACKAGE_TEMPLATE}\")
")

# The menu entry, its icon at the sizes of the hicolor theme (drawn by
# src/ui/icons/MakeIcons.cpp) and the AppStream metainfo that software centres read.
install(FILES packaging/kestra.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        RENAME ${KESTRA_DESKTOP_ID})
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES src/ui/icons/app/kestra-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME kestra.png)
endforeach()
configure_file(packaging/kestra.metainfo.xml.in ${CMAKE_BINARY_DIR}/${KESTRA_APP_ID}.metainfo.xml
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${KESTRA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The Debian package.
set(CPACK_PACKAGE_NAME kestra)
set(CPACK_PACKAGE_VENDOR "Kestra developers")
set(CPACK_PACKAGE_CONTACT "Kestra developers <kestra@kestra-soft.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop picture harvester")
# Lines of at most 80 characters, as Debian's control files want them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Kestra collects pictures from image-search engines. You define searches (a"
    "keyword, what to download, the adult-content level, a picture filter, how"
    "files are named); for each started search Kestra walks the engines' result"
    "pages, drops the pictures that fail the filter and downloads thumbnails and"
    "full-size pictures into a local collection. The window shows the harvested"
    "pictures page by page, as thumbnails or as a detail table.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME kestra)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.kestra-soft.example/kestra/")
# The libraries the program links (Qt 6, libcurl, SQLite, the C++ runtime) come from
# dpkg-shlibdeps; the plug-ins Qt loads at run time do not, so the SQLite driver is named.
# JPEG and GIF are read by the plug-ins of libqt6gui6, which the program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
# A catalog on a PostgreSQL server needs Qt's driver for it; Kestra.mdb does not.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian wants a copyright file, a compressed changelog and a compressed manual page.
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
configure_file(packaging/kestra.1 ${CMAKE_BINARY_DIR}/packaging/kestra.1 COPYONLY)
set(KESTRA_COMPRESSED)
foreach(file changelog.Debian kestra.1)
    set(compressed ${CMAKE_BINARY_DIR}/packaging/${file}.gz)
    add_custom_command(
        OUTPUT ${compressed}
        COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/packaging/${file} > ${compressed}
        DEPENDS ${CMAKE_BINARY_DIR}/packaging/${file}
        COMMENT "Compressing ${file} for the package")
    list(APPEND KESTRA_COMPRESSED ${compressed})
endforeach()
add_custom_target(kestra_package_docs ALL DEPENDS ${KESTRA_COMPRESSED})
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
        DESTINATION ${KESTRA_DOC_DIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/kestra.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

include(CPack)
