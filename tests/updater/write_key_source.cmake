# Writes the translation unit that gives the test application its update public key
# (base64 of the minisign public-key file).
execute_process(COMMAND base64 -w0 ${PUB} OUTPUT_VARIABLE key OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${OUT} "#include \"config/app_config.h\"\n\nnamespace tolvek::config {\nstd::string_view builtin_update_public_key() { return \"${key}\"; }\n}  // namespace tolvek::config\n")
