# Installs the man page (install(CODE) includes this at install time) naming the
# folders under the prefix the install lands in, as a staged or packaged install has
# it; compressed as Debian keeps it (gzip -n: no name or time inside, the same bytes
# each time). Set before: BF_MAN_PAGE (the page, its folders still @BF_DATA_FOLDER@ and
# @BF_PRIVATE_FOLDER@), BF_MAN_DIR, BF_DATA_DIR and BF_PRIVATE_DIR (under the prefix).
set(prefix "${CMAKE_INSTALL_PREFIX}")
# In roff a backslash starts an escape and a plain "-" is a hyphen, not a minus.
string(REPLACE "\\" "\\e" prefix "${prefix}")
string(REPLACE "-" "\\-" prefix "${prefix}")
# A long prefix may break after any of its slashes, with no hyphen.
string(REPLACE "/" "/\\:" prefix "${prefix}")
set(BF_DATA_FOLDER "${prefix}/${BF_DATA_DIR}")
set(BF_PRIVATE_FOLDER "${prefix}/${BF_PRIVATE_DIR}")
get_filename_component(work "${BF_MAN_PAGE}" DIRECTORY)
configure_file("${BF_MAN_PAGE}" "${work}/brightfolio.installed.1" @ONLY)
set(page "${CMAKE_INSTALL_PREFIX}/${BF_MAN_DIR}/man1/brightfolio.1.gz")
message(STATUS "Installing: $ENV{DESTDIR}${page}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${BF_MAN_DIR}/man1")
execute_process(COMMAND gzip -9nc "${work}/brightfolio.installed.1"
  OUTPUT_FILE "$ENV{DESTDIR}${page}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip could not compress the man page")
endif()
file(CHMOD "$ENV{DESTDIR}${page}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${page}")
