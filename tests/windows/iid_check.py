"""The IIDs in platform/windows/geolocation_interfaces.h, the one header that declares the Windows
Runtime interfaces the Windows backend uses. A wrong IID compiles and links and then fails only on
Windows, as E_NOINTERFACE from QueryInterface or a handler Windows never calls, so each is checked
here against the value Microsoft publishes; the IIDs of parameterised interfaces, which Microsoft
derives from a type signature, are derived here by the same rule, and the rule itself is checked
against a derived IID that Microsoft publishes."""

import hashlib
import pathlib
import re
import uuid

import pytest

HEADER = pathlib.Path(__file__).parents[2] / "platform" / "windows" / "geolocation_interfaces.h"

# As Microsoft publishes them in the Windows SDK's metadata and the documentation's interface
# pages (Windows.Devices.Geolocation, Windows.Foundation, and inspectable.h / asyncinfo.h).
PUBLISHED = {
    "IGeolocator": "a9c3bf62-4524-4989-8aa9-de019d2e551f",
    "IGeolocatorStatics": "9a8e7571-2df5-4591-9f87-eb5fd894e9b7",
    "IGeolocatorWithScalarAccuracy": "96f5d3c1-b80f-460a-994d-a96c47a51aa4",
    "IStatusChangedEventArgs": "3453d2da-8c93-4111-a205-9aecfc9be5c0",
    "IGeoposition": "c18d0454-7d41-4ff7-a957-9dffb4ef7f5b",
    # Not ee21a3aa-976a-ac70-…, as MinGW-w64 12's and Wine's headers have it.
    "IGeocoordinate": "ee21a3aa-976a-4c70-803d-083ea55bcbc4",
    "IGeocoordinateWithPoint": "feea0525-d22c-4d46-b527-0b96066fc7db",
    "IGeopoint": "6bfa00eb-e56e-49bb-9caf-cbaa78a8bcef",
    "IPropertyValueStatics": "629bdbc8-d932-4ff4-96b9-8d96c5c1e858",
    "kInspectableIid": "af86e2e0-b12d-4c6a-9c5a-d7aa65101e90",
    "kAsyncInfoIid": "00000036-0000-0000-c000-000000000046",
}

# The parameterised interfaces' generic IIDs, as Microsoft publishes them.
GENERIC = {
    "IAsyncOperation`1": "9fc2b0bb-e446-44e2-aa61-9cab8f636af2",
    "AsyncOperationCompletedHandler`1": "fcdcf02c-e5d8-4478-915a-4d90b74b83a5",
    "TypedEventHandler`2": "9de1c534-6ae1-11e0-84e1-18a905bcc53f",
    "IReference`1": "61c17706-2d65-11e0-9ae8-d48564015472",
}

# Type signatures of the arguments: a runtime class is named with its default interface's IID.
ACCESS_STATUS = "enum(Windows.Devices.Geolocation.GeolocationAccessStatus;i4)"
GEOPOSITION = "rc(Windows.Devices.Geolocation.Geoposition;{%s})" % PUBLISHED["IGeoposition"]
GEOLOCATOR = "rc(Windows.Devices.Geolocation.Geolocator;{%s})" % PUBLISHED["IGeolocator"]
STATUS_ARGS = "rc(Windows.Devices.Geolocation.StatusChangedEventArgs;{%s})" % PUBLISHED[
    "IStatusChangedEventArgs"]

PARAMETERISED = {
    "IReferenceUInt32": ("IReference`1", ["u4"]),
    "IAsyncOperationGeolocationAccessStatus": ("IAsyncOperation`1", [ACCESS_STATUS]),
    "AsyncOperationCompletedHandlerGeolocationAccessStatus":
        ("AsyncOperationCompletedHandler`1", [ACCESS_STATUS]),
    "IAsyncOperationGeoposition": ("IAsyncOperation`1", [GEOPOSITION]),
    "AsyncOperationCompletedHandlerGeoposition":
        ("AsyncOperationCompletedHandler`1", [GEOPOSITION]),
    "TypedEventHandlerGeolocatorStatusChanged":
        ("TypedEventHandler`2", [GEOLOCATOR, STATUS_ARGS]),
}

# The namespace of the Windows Runtime's name-based IIDs.
WINRT_PINTERFACE_NAMESPACE = uuid.UUID("11f47ad5-7b73-42c0-abae-878b1e16adee")


def derive(generic, arguments):
    """The IID of a parameterised interface: a version 5 (SHA-1) UUID over its signature."""
    signature = "pinterface({%s};%s)" % (GENERIC[generic], ";".join(arguments))
    digest = bytearray(hashlib.sha1(WINRT_PINTERFACE_NAMESPACE.bytes + signature.encode()).digest())
    digest[6] = (digest[6] & 0x0F) | 0x50
    digest[8] = (digest[8] & 0x3F) | 0x80
    return str(uuid.UUID(bytes=bytes(digest[:16])))


def header_iids():
    text = HEADER.read_text()
    iids = {}
    for name, body in re.findall(r"^struct (\w+) : \w+ \{(.*?)^\};", text, re.M | re.S):
        found = re.findall(r'static constexpr GUID iid = guidFrom\("([^"]*)"\);', body)
        assert len(found) == 1, f"{name} declares {len(found)} IIDs"
        iids[name] = found[0]
    iids.update(re.findall(r'inline constexpr GUID (\w+) = guidFrom\("([^"]*)"\);', text))
    return iids


IIDS = header_iids()


def test_the_derivation_gives_what_microsoft_publishes():
    # IReference<UInt32>, as the documentation of DesiredAccuracyInMeters' projections names it.
    assert derive("IReference`1", ["u4"]) == "513ef3af-e784-5325-a91e-97c2b8111cf3"
    # IAsyncOperation<Geoposition>, as the Windows SDK's windows.devices.geolocation.h names it.
    assert derive("IAsyncOperation`1", [GEOPOSITION]) == "ee73ecf0-099d-57e5-8407-5b32e5af1cc4"


def test_every_iid_in_the_header_is_checked():
    assert IIDS, f"no IIDs found in {HEADER}"
    assert set(IIDS) == set(PUBLISHED) | set(PARAMETERISED)


@pytest.mark.parametrize("name", sorted(PUBLISHED))
def test_iid_is_microsofts(name):
    assert IIDS.get(name) == PUBLISHED[name]


@pytest.mark.parametrize("name", sorted(PARAMETERISED))
def test_parameterised_iid_follows_the_derivation(name):
    generic, arguments = PARAMETERISED[name]
    assert IIDS.get(name) == derive(generic, arguments)
