# Run with cmake -P by the build: fills the @VARIABLE@ placeholders of TEMPLATE with the values
# given by -D and writes the result to OUTPUT.
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
