# explosions_pinned_folder(VAR NAME): VAR is the folder that the pinned Debian source package
# NAME unpacks into, read from the pin table of scripts/fetch-debian-sources.sh, so that the
# builds that compile a library themselves name no version of their own.
function(explosions_pinned_folder var name)
  execute_process(
    COMMAND bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/fetch-debian-sources.sh --folder
            ${name}
    OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${var} ${folder} PARENT_SCOPE)
endfunction()
