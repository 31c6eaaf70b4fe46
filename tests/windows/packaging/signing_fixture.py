"""What signing needs in the tests, made on the spot and thrown away with its directory: a
self-signed code-signing certificate with a password-protected key (also as a PKCS#12 file), and
a stand-in for an RFC 3161 time-stamping service."""

import http.server
import os
import secrets
import subprocess
import tempfile
import threading

SIGNER = "Pemberix throwaway test signer"
TIME_STAMPER = "Pemberix throwaway time-stamping authority"


def openssl(*arguments, **kwargs):
    return subprocess.run(["openssl", *arguments], check=True, capture_output=True, **kwargs)


def selfSigned(directory, fileName, commonName, usage, *keyOptions):
    """A self-signed certificate for `commonName`, good for two days for the extended key
    `usage`, and its key, in `directory`: (certificate path, key path)."""
    certificate = os.path.join(directory, fileName + ".pem")
    key = os.path.join(directory, fileName + ".key")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-sha256", "-days", "2",
            "-subj", "/CN=" + commonName,
            "-addext", "keyUsage=critical,digitalSignature", "-addext", "extendedKeyUsage=" + usage,
            "-keyout", key, "-out", certificate, *keyOptions)
    return certificate, key


class Signer:
    """The certificate and key a release would be signed with, made in `directory`."""

    def __init__(self, directory):
        self.directory = directory
        self.passwordFile = os.path.join(directory, "password")
        password = secrets.token_urlsafe(18)
        with open(self.passwordFile, "w") as file:
            file.write(password + "\n")
        self.certificate, self.key = selfSigned(directory, "signer", SIGNER, "codeSigning",
                                                "-passout", "file:" + self.passwordFile)
        self.pkcs12 = os.path.join(directory, "signer.p12")
        openssl("pkcs12", "-export", "-in", self.certificate, "-inkey", self.key,
                "-passin", "file:" + self.passwordFile, "-passout", "env:PASSWORD",
                "-out", self.pkcs12, env=dict(os.environ, PASSWORD=password))
        self.timeStamperCertificate, self.timeStamperKey = selfSigned(
            directory, "time-stamper", TIME_STAMPER, "critical,timeStamping", "-nodes")


class TimeStampingStandIn:
    """A scripted stand-in for an RFC 3161 time-stamping service, since the real ones are on the
    internet, which the tests do not reach: an HTTP server on loopback that answers each request
    with OpenSSL's own time-stamp responder (`openssl ts -reply`), signed by the signer's
    throwaway time-stamping authority. Used as a context manager, it gives its URL."""

    def __init__(self, signer):
        self.signer = signer
        directory = signer.directory
        serial = os.path.join(directory, "time-stamp-serial")
        with open(serial, "w") as file:
            file.write("01\n")
        self.configuration = os.path.join(directory, "time-stamper.cnf")
        with open(self.configuration, "w") as file:
            file.write("[tsa]\ndefault_tsa = stand_in\n[stand_in]\nserial = %s\n"
                       "signer_digest = sha256\ndefault_policy = 1.3.6.1.4.1.0.1\n"
                       "digests = sha256\ness_cert_id_alg = sha256\n" % serial)
        self.server = http.server.HTTPServer(("127.0.0.1", 0), self._handler())

    def _handler(self):
        standIn = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                request = self.rfile.read(int(self.headers["Content-Length"]))
                reply = standIn.reply(request)
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *arguments):
                pass

        return Handler

    def reply(self, request):
        with tempfile.TemporaryDirectory(prefix="pemberix-time-stamp-") as scratch:
            query = os.path.join(scratch, "query")
            with open(query, "wb") as file:
                file.write(request)
            return openssl("ts", "-reply", "-config", self.configuration, "-queryfile", query,
                           "-signer", self.signer.timeStamperCertificate,
                           "-inkey", self.signer.timeStamperKey, "-out", "-").stdout

    def __enter__(self):
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return "http://127.0.0.1:%d/" % self.server.server_address[1]

    def __exit__(self, *exception):
        self.server.shutdown()
        self.server.server_close()
