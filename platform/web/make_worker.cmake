# Writes the page's service worker, WORKER, from TEMPLATE: the files of the
# page's FOLDER it keeps, and a release name of the VERSION and a digest of
# those files, so that any change to them makes a new release.
#   cmake -DFOLDER=... -DTEMPLATE=... -DWORKER=... -DVERSION=... -P make_worker.cmake
file(GLOB_RECURSE paths RELATIVE ${FOLDER} ${FOLDER}/*)
get_filename_component(workerName ${WORKER} NAME)
list(REMOVE_ITEM paths ${workerName})
list(SORT paths)
set(digests "")
set(KESTRAVIN_FILES "\"./\"")
foreach(path ${paths})
  file(SHA256 ${FOLDER}/${path} digest)
  string(APPEND digests "${digest} ${path}\n")
  string(APPEND KESTRAVIN_FILES ", \"${path}\"")
endforeach()
string(SHA256 digest "${digests}")
string(SUBSTRING ${digest} 0 16 digest)
set(KESTRAVIN_RELEASE "${VERSION}-${digest}")
configure_file(${TEMPLATE} ${WORKER} @ONLY)
