"""The ZIP that cpack makes of the Windows build, signed on the way as a release is, but with a
throwaway certificate made here and a time stamp from a stand-in service: what the ZIP holds,
that osslsigncode verifies the signature over the whole executable, and that incomplete or wrong
signing settings fail the package instead of shipping it unsigned."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from packaging_config import config
from pe_resources import RT_VERSION, resource
from signing_fixture import SIGNER, Signer, TimeStampingStandIn

TOP = "pemberix-locate-%s-win64" % config.version
EXECUTABLE = TOP + "/pemberix-locate.exe"
# The ZIP's only document for the application that ships the executable.
GUIDE = TOP + "/integrating.md"
CHANGED_DIGEST = re.compile(r"^Calculated message digest *: *[0-9A-F]+ +MISMATCH", re.MULTILINE)


def scratchDirectory(test):
    directory = tempfile.mkdtemp(prefix="pemberix-windows-zip-")
    test.addClassCleanup(shutil.rmtree, directory, ignore_errors=True)
    return directory


def makePackage(directory, **settings):
    """cpack's ZIP of the build tree, made in a new directory under `directory`, signed as
    `settings` say (PEMBERIX_SIGN_… by their lower-case suffix) and nothing else in the
    environment: (cpack's result, the ZIPs it made)."""
    environment = {name: value for name, value in os.environ.items()
                   if not name.startswith("PEMBERIX_SIGN_")}
    environment.update({"PEMBERIX_SIGN_" + name.upper(): value for name, value in settings.items()})
    # The stand-in time-stamping service is on loopback, never behind the machine's proxy.
    environment["no_proxy"] = "127.0.0.1"
    output = tempfile.mkdtemp(dir=directory)
    # A session of its own has no terminal: OpenSSL asks there for a password that was wrong.
    result = subprocess.run(
        [config.cpack, "--config", os.path.join(config.build_dir, "CPackConfig.cmake"),
         "-G", "ZIP", "-B", output],
        cwd=output, env=environment, stdin=subprocess.DEVNULL, capture_output=True, text=True,
        start_new_session=True)
    return result, glob.glob(os.path.join(output, "*.zip"))


def extractExecutable(package, path):
    with zipfile.ZipFile(package) as archive, open(path, "wb") as file:
        file.write(archive.read(EXECUTABLE))
    return path


def verify(executable, signer):
    return subprocess.run([config.osslsigncode, "verify", "-in", executable,
                           "-CAfile", signer.certificate,
                           "-TSA-CAfile", signer.timeStamperCertificate],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)


class SignedZipTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = scratchDirectory(cls)
        cls.signer = Signer(cls.scratch)
        with TimeStampingStandIn(cls.signer) as timeStampingService:
            result, packages = makePackage(cls.scratch, cert=cls.signer.certificate,
                                           key=cls.signer.key,
                                           password_file=cls.signer.passwordFile,
                                           timestamp_url=timeStampingService)
        if result.returncode != 0:
            raise AssertionError("cpack failed:\n%s%s" % (result.stdout, result.stderr))
        (cls.package,) = packages
        cls.executable = extractExecutable(cls.package, os.path.join(cls.scratch, "signed.exe"))

    def test_holds_the_executable_the_integrators_guide_and_the_copyright_notice(self):
        self.assertEqual(os.path.basename(self.package), TOP + ".zip")
        with zipfile.ZipFile(self.package) as archive:
            # In name order, whatever order the file system lists them in.
            self.assertEqual(archive.namelist(), [TOP + "/copyright.txt", GUIDE, EXECUTABLE])
            with open(os.path.join(config.source_dir, "docs", "integrating.md"), "rb") as guide:
                self.assertEqual(archive.read(GUIDE), guide.read())
            self.assertIn(config.copyright, archive.read(TOP + "/copyright.txt").decode())

    def test_signature_verifies_with_the_certificate_and_the_time_stamp(self):
        verified = verify(self.executable, self.signer)
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
        for line in ["Signature verification: ok", "Subject: /CN=" + SIGNER,
                     "Timestamp Server Signature verification: ok",
                     "Text description: " + config.file_description]:
            self.assertIn(line, verified.stdout)

    def test_executable_is_stripped_and_keeps_its_identity(self):
        # The package strips the executable before signing it: the resources must survive both.
        sections = subprocess.run([config.objdump, "-h", self.executable], check=True,
                                  capture_output=True, text=True).stdout
        self.assertIn(".rsrc", sections)
        self.assertNotIn(".debug_", sections)
        self.assertEqual(resource(self.executable, RT_VERSION, 1),
                         resource(config.binary, RT_VERSION, 1))

    def test_without_its_signature_it_is_the_unsigned_package(self):
        # How a person checks a signed release against a rebuild, which cannot be signed alike.
        result, (unsignedPackage,) = makePackage(self.scratch)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        removed = os.path.join(self.scratch, "signature-removed.exe")
        subprocess.run([config.osslsigncode, "remove-signature", "-in", self.executable,
                        "-out", removed], check=True, capture_output=True)
        with open(removed, "rb") as file:
            withoutSignature = file.read()
        with zipfile.ZipFile(unsignedPackage) as unsigned, zipfile.ZipFile(self.package) as signed:
            self.assertEqual(withoutSignature, unsigned.read(EXECUTABLE))
            self.assertNotEqual(signed.read(EXECUTABLE), unsigned.read(EXECUTABLE))
            for member in [GUIDE, TOP + "/copyright.txt"]:
                self.assertEqual(signed.read(member), unsigned.read(member), member)

    def test_one_changed_byte_breaks_the_signature(self):
        with open(self.executable, "rb") as file:
            signed = file.read()
        sections = subprocess.run([config.objdump, "-h", self.executable], check=True,
                                  capture_output=True, text=True).stdout
        size, offset = re.search(r"^ *\d+ \.text +([0-9a-f]+) +\S+ +\S+ +([0-9a-f]+)", sections,
                                 re.MULTILINE).groups()
        places = {
            "code": int(offset, 16) + int(size, 16) // 2,
            "version resource": signed.index(config.permission_text.encode("utf-16-le")),
        }
        for place, position in places.items():
            with self.subTest(place):
                changed = bytearray(signed)
                changed[position] ^= 0x01
                path = os.path.join(self.scratch, "changed.exe")
                with open(path, "wb") as file:
                    file.write(changed)
                verified = verify(path, self.signer)
                self.assertNotEqual(verified.returncode, 0, verified.stdout)
                self.assertRegex(verified.stdout, CHANGED_DIGEST)


class SigningSettingsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = scratchDirectory(cls)
        cls.signer = Signer(cls.scratch)

    def test_a_pkcs12_file_signs(self):
        result, (package,) = makePackage(self.scratch, pkcs12=self.signer.pkcs12,
                                         password_file=self.signer.passwordFile)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        executable = extractExecutable(package, os.path.join(self.scratch, "pkcs12.exe"))
        verified = verify(executable, self.signer)
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
        self.assertIn("Subject: /CN=" + SIGNER, verified.stdout)

    def test_without_settings_the_executable_is_unsigned(self):
        result, (package,) = makePackage(self.scratch)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("Not signing", result.stderr)  # said where a release would notice
        executable = extractExecutable(package, os.path.join(self.scratch, "unsigned.exe"))
        verified = verify(executable, self.signer)
        self.assertNotEqual(verified.returncode, 0)
        self.assertIn("No signature found", verified.stdout + verified.stderr)

    def test_incomplete_or_wrong_settings_fail_the_package(self):
        wrongPassword = os.path.join(self.scratch, "wrong-password")
        with open(wrongPassword, "w") as file:
            file.write("not the password\n")
        signer = self.signer
        cases = {
            "certificate without key": (dict(cert=signer.certificate),
                                        "PEMBERIX_SIGN_CERT and PEMBERIX_SIGN_KEY go together"),
            "both ways at once": (dict(pkcs12=signer.pkcs12, cert=signer.certificate,
                                       key=signer.key), "are both set"),
            "password without certificate": (dict(password_file=signer.passwordFile),
                                             "no certificate"),
            "wrong password": (dict(cert=signer.certificate, key=signer.key,
                                    password_file=wrongPassword), "osslsigncode could not sign"),
        }
        for case, (settings, message) in cases.items():
            with self.subTest(case):
                result, packages = makePackage(self.scratch, **settings)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertEqual(packages, [])
                self.assertIn(message, re.sub(r"\s+", " ", result.stderr))
