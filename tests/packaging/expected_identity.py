"""The identity the tool must carry, written out here on purpose: the build derives every
file from one definition, and these tests hold that definition to the agreed values."""

BUNDLE_NAME = "Pemberix"
BUNDLE_IDENTIFIER = "com.pemberix.pemberix"
PERMISSION_TEXT = ("Pemberix reads where this Mac is, to about a kilometre, only when a bot you "
                   "are talking to asks for it and you say yes.")
# The location entitlement alone: under the hardened runtime every other entitlement loosens a
# protection, and one that lets unsigned libraries load would let any library into a program
# that holds the person's location grant.
ENTITLEMENTS = ["com.apple.security.personal-information.location"]


def expectedRecord(version):
    """The five keys of the identity record, for the project's `version`."""
    return {
        "CFBundleIdentifier": BUNDLE_IDENTIFIER,
        "CFBundleName": BUNDLE_NAME,
        "CFBundleShortVersionString": version,
        "NSLocationUsageDescription": PERMISSION_TEXT,
        "NSLocationWhenInUseUsageDescription": PERMISSION_TEXT,
    }
