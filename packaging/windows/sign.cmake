# Signs the installed executable with Authenticode, at install time, so that the ZIP cpack
# makes holds the signed file. It runs after the install has stripped the executable: signing
# first would leave a signature over bytes that are no longer there.
#
# The certificate and key are named by the environment of the install (or cpack) run, never by
# the build or the repository:
#   PEMBERIX_SIGN_PKCS12          a PKCS#12 file with the certificate chain and the key, or
#   PEMBERIX_SIGN_CERT            the certificate chain (PEM or DER) and
#   PEMBERIX_SIGN_KEY             its private key (PEM or DER);
#   PEMBERIX_SIGN_PASSWORD_FILE   a file whose first line is the password of the key or the
#                                 PKCS#12 file (read by osslsigncode, so never on a command line);
#   PEMBERIX_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamping service, optional.
# With none of them set the executable stays unsigned, and the install says so.
#
# Expects PEMBERIX_SIGN_FILE (the installed executable), PEMBERIX_SIGN_DESCRIPTION (the name
# Windows shows for the signed program) and PEMBERIX_OSSLSIGNCODE.

set(settings PKCS12 CERT KEY PASSWORD_FILE TIMESTAMP_URL)
foreach(setting IN LISTS settings)
  set(${setting} "$ENV{PEMBERIX_SIGN_${setting}}")
endforeach()

if(NOT PKCS12 AND NOT CERT AND NOT KEY)
  if(PASSWORD_FILE OR TIMESTAMP_URL)
    message(FATAL_ERROR "PEMBERIX_SIGN_PASSWORD_FILE or PEMBERIX_SIGN_TIMESTAMP_URL is set, "
                        "but no certificate: set PEMBERIX_SIGN_PKCS12, or PEMBERIX_SIGN_CERT "
                        "and PEMBERIX_SIGN_KEY")
  endif()
  message(WARNING "Not signing ${PEMBERIX_SIGN_FILE}: PEMBERIX_SIGN_PKCS12, or "
                  "PEMBERIX_SIGN_CERT and PEMBERIX_SIGN_KEY, name no certificate; this "
                  "executable is for trying out, not for shipping")
  return()
endif()
if(PKCS12 AND (CERT OR KEY))
  message(FATAL_ERROR "PEMBERIX_SIGN_PKCS12 and PEMBERIX_SIGN_CERT/PEMBERIX_SIGN_KEY "
                      "are both set: set one way")
endif()
if(NOT PKCS12 AND NOT (CERT AND KEY))
  message(FATAL_ERROR "PEMBERIX_SIGN_CERT and PEMBERIX_SIGN_KEY go together: "
                      "one of them is not set")
endif()
if(NOT PEMBERIX_OSSLSIGNCODE)
  message(FATAL_ERROR "Signing needs osslsigncode, which was not found when configuring "
                      "(Debian: osslsigncode)")
endif()

if(PKCS12)
  set(credentials -pkcs12 "${PKCS12}")
else()
  set(credentials -certs "${CERT}" -key "${KEY}")
endif()
if(PASSWORD_FILE)
  list(APPEND credentials -readpass "${PASSWORD_FILE}")
endif()
if(TIMESTAMP_URL)
  list(APPEND credentials -ts "${TIMESTAMP_URL}")
endif()

set(signed "${PEMBERIX_SIGN_FILE}.signed")
file(REMOVE "${signed}")
execute_process(
  COMMAND "${PEMBERIX_OSSLSIGNCODE}" sign ${credentials} -h sha256 -n "${PEMBERIX_SIGN_DESCRIPTION}"
          -in "${PEMBERIX_SIGN_FILE}" -out "${signed}"
  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  file(REMOVE "${signed}")
  message(FATAL_ERROR "osslsigncode could not sign ${PEMBERIX_SIGN_FILE}:\n${output}")
endif()
file(RENAME "${signed}" "${PEMBERIX_SIGN_FILE}")
message(STATUS "Signed: ${PEMBERIX_SIGN_FILE}")
