# The packaged build's extra files and its Debian package (CPack, DEB generator):
#   share/man/man1/velmora.1.gz         written by hand (packaging/velmora.1.in)
#   share/man/man1/velmora-cli.1.gz     made by help2man from velmora-cli --help and --version
#                                       (and concordance --help)
#   share/metainfo/<id>.metainfo.xml    packaging/velmora.metainfo.xml.in with the releases of
#                                       help/version_history.md (packaging/make-metainfo)
#   share/doc/velmora/copyright, changelog.Debian.gz (packaging/changelog),
#   changelog.gz (the version history)
# scripts/package configures with -DCMAKE_INSTALL_PREFIX=/usr and runs cpack.
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(pkg_dir ${PROJECT_BINARY_DIR}/packaging)
set(metainfo_id example.quorlan.velmora)
file(MAKE_DIRECTORY ${pkg_dir})

# The manual pages' date: SOURCE_DATE_EPOCH when set (scripts/package sets it).
string(TIMESTAMP VELMORA_MAN_DATE "%B %Y" UTC)
# Compressed as Debian wants it: best compression, no name or time stamp in the header.
configure_file(${PROJECT_SOURCE_DIR}/packaging/velmora.1.in ${pkg_dir}/velmora.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${pkg_dir}/changelog.Debian COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/to_include/help/version_history.md ${pkg_dir}/changelog COPYONLY)
# From the program's own --help and --version, so the page cannot drift from them;
# packaging/velmora-cli-help puts them in the shape help2man reads.
add_custom_command(
  OUTPUT ${pkg_dir}/velmora-cli.1
  COMMAND ${CMAKE_COMMAND} -E env VELMORA_CLI=$<TARGET_FILE:velmora-cli>
          ${HELP2MAN} --no-info --no-discard-stderr --section=1
          "--name=rank corpus files by how typical they are of the corpus, without the window"
          --output=${pkg_dir}/velmora-cli.1 ${PROJECT_SOURCE_DIR}/packaging/velmora-cli-help
  DEPENDS velmora-cli ${PROJECT_SOURCE_DIR}/packaging/velmora-cli-help
  COMMENT "Manual page of velmora-cli (help2man)"
  VERBATIM)
set(gz_files)
foreach(name velmora.1 velmora-cli.1 changelog.Debian changelog)
  add_custom_command(
    OUTPUT ${pkg_dir}/${name}.gz
    COMMAND ${GZIP} -9nkf ${pkg_dir}/${name}
    DEPENDS ${pkg_dir}/${name}
    VERBATIM)
  list(APPEND gz_files ${pkg_dir}/${name}.gz)
endforeach()
add_custom_command(
  OUTPUT ${pkg_dir}/${metainfo_id}.metainfo.xml
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/packaging/make-metainfo
          ${PROJECT_SOURCE_DIR}/packaging/velmora.metainfo.xml.in
          ${PROJECT_SOURCE_DIR}/to_include/help/version_history.md
          ${pkg_dir}/${metainfo_id}.metainfo.xml
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/make-metainfo
          ${PROJECT_SOURCE_DIR}/packaging/velmora.metainfo.xml.in
          ${PROJECT_SOURCE_DIR}/to_include/help/version_history.md
  VERBATIM)
add_custom_target(velmora_package_files ALL DEPENDS ${gz_files} ${pkg_dir}/${metainfo_id}.metainfo.xml)

install(FILES ${pkg_dir}/velmora.1.gz ${pkg_dir}/velmora-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${pkg_dir}/${metainfo_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${pkg_dir}/changelog.Debian.gz ${pkg_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR Quorlan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rank corpus files by how typical they are of the corpus")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Velmora finds the keywords of a target corpus against a reference corpus
(log-likelihood keyness with a choice of nine effect-size measures), or takes
them from keyword-list files, and then ranks the target files by the keyword
types and tokens each of them holds. It reads raw text in UTF-8, UTF-16LE,
Windows-1252 or ASCII, or ready-made frequency lists.

The package holds the desktop window (velmora) and velmora-cli, which runs the
same analysis from the command line and writes the same tab-separated logs.")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quorlan <velmora@quorlan.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.quorlan.example/velmora)
# Depends worked out from the binaries by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
