#!/usr/bin/env python3
"""Corrects the Turtle that JUCE 7.0.5's LV2 wrapper generates for the bundle, after every link.

- Scale points: JUCE writes each rdf:value normalised (0..1) while lv2:minimum and lv2:maximum are real units, so
  for the seven-way style choice a host would send 1.0 ("Thermal Tone") for "Sizzle". They are mapped onto the range.
- Numbers: lv2:default, lv2:minimum, lv2:maximum and rdf:value are written as decimals ("20.0", not "20"), since LV2
  declares them floats and an integer literal is not one.
- Plugin class: lv2:DistortionPlugin besides the bare lv2:Plugin, so hosts file the plug-in under distortion.
- Licence: doap:license, the GPL-3.0 terms under which the plug-in is built on JUCE.
- Maintainer: JUCE writes the e-mail as a bare IRI (<name@host>, or <> without one), which hosts resolve against the
  path of dsp.ttl; it becomes a mailto: IRI, or is left out when there is none.
- Version: lv2:minorVersion and lv2:microVersion from the project version. LV2 treats an odd or zero minor version as
  a development build, so MAJOR.MINOR.PATCH maps to minor 100 * MAJOR + 2 * MINOR (even, non-zero from 1.0 on,
  increasing with every release while MINOR < 50) and micro PATCH.
- Fixed-size editor: JUCE declares ui:noUserResize only in ui.ttl, which a host that asks before it loads the UI's
  data (jalv) does not see; it then gives the editor a resizable window that never shrinks when the editor's size
  is changed from its settings menu. The manifest's UI entry declares it too.
- Presets: JUCE lists the host's program list, one preset with an empty label here, which hosts show as a blank
  entry; it is removed. The factory presets described in presets.ttl (generated at build time) are listed instead.

Usage: correct_lv2_metadata.py BUNDLE_DIR PROJECT_VERSION
"""
import re
import sys
from pathlib import Path

LICENSE_URI = "http://spdx.org/licenses/GPL-3.0-only"
PLUGIN_CLASS = "lv2:DistortionPlugin"
NUMBER = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?"


def decimal(text: str) -> str:
    """A Turtle decimal for a number: 20 -> 20.0, 0.0866142 stays, 1e-05 -> 0.00001."""
    value = float(text)
    if re.fullmatch(r"[-+]?\d+\.\d+", text):
        return text
    formatted = f"{value:.10f}".rstrip("0")
    return formatted + "0" if formatted.endswith(".") else formatted


def lv2_version(project_version: str) -> tuple:
    major, minor, patch = (int(part) for part in project_version.split("."))
    if minor >= 50:
        raise ValueError(f"minor version {minor} does not fit the LV2 version mapping")
    return 100 * major + 2 * minor, patch


def real_scale_points(block: str) -> str:
    minimum = re.search(rf"lv2:minimum\s+({NUMBER})", block)
    maximum = re.search(rf"lv2:maximum\s+({NUMBER})", block)
    if "lv2:scalePoint" not in block or not minimum or not maximum:
        return block
    low, high = float(minimum.group(1)), float(maximum.group(1))

    def real(match: re.Match) -> str:
        value = low + float(match.group(2)) * (high - low)
        return f"{match.group(1)}{round(value, 6):g}{match.group(3)}"

    return re.sub(rf"(rdf:value\s+)({NUMBER})(\s*;)", real, block)


def correct_dsp(text: str, project_version: str, plugin_uri: str) -> str:
    blocks = text.split("\n\n")
    # Scale points first, while rdf:value still holds JUCE's normalised values; only then the decimals.
    blocks = [real_scale_points(block) for block in blocks]
    text = "\n\n".join(blocks)
    text = re.sub(rf"((?:lv2:default|lv2:minimum|lv2:maximum|rdf:value)\s+)({NUMBER})(?=\s*[;.\]\t\n ])",
                  lambda m: m.group(1) + decimal(m.group(2)), text)

    if f"<{plugin_uri}>\n" not in text:
        raise ValueError("no description of the plug-in in dsp.ttl")

    minor, micro = lv2_version(project_version)
    text = text.replace("\ta lv2:Plugin ;", f"\ta lv2:Plugin , {PLUGIN_CLASS} ;", 1)
    text = re.sub(r"lv2:minorVersion\s+\d+\s*;", f"lv2:minorVersion {minor} ;", text)
    text = re.sub(r"lv2:microVersion\s+\d+\s*;", f"lv2:microVersion {micro} ;", text)
    text = re.sub(r"\n\t*foaf:mbox\s+<>\s*;", "", text)
    text = re.sub(r"(foaf:mbox\s+<)(?!mailto:)([^>]+@[^>]+>)", r"\1mailto:\2", text)
    if "doap:license" not in text:
        text = text.replace("\tdoap:maintainer [", f"\tdoap:license <{LICENSE_URI}> ;\n\tdoap:maintainer [", 1)
    return text


def preset_entries(presets_ttl: str, plugin_uri: str) -> list:
    """(URI, label) of every preset described in presets.ttl, in file order."""
    found = re.findall(r"^<([^>]+)>\n\ta pset:Preset ;\n(?:\t[^\n]*\n)*?\trdfs:label (\"(?:[^\"\\]|\\.)*\") ;",
                       presets_ttl, re.M)
    return [(uri, label) for uri, label in found]


def correct_manifest(text: str, plugin_uri: str, presets: list) -> str:
    blocks = [block for block in text.strip("\n").split("\n\n")
              if not ("a pset:Preset" in block and ('rdfs:label ""' in block or "rdfs:seeAlso <presets.ttl>" in block))]
    blocks = [block.replace("\ta lv2:Plugin ;", f"\ta lv2:Plugin , {PLUGIN_CLASS} ;") for block in blocks]
    blocks = [block.replace("\ta ui:X11UI ;\n", "\ta ui:X11UI ;\n\tlv2:optionalFeature ui:noUserResize ;\n")
              if "lv2:optionalFeature ui:noUserResize" not in block else block for block in blocks]
    for uri, label in presets:
        blocks.append(f"<{uri}>\n\ta pset:Preset ;\n\tlv2:appliesTo <{plugin_uri}> ;\n\trdfs:label {label} ;\n"
                      f"\trdfs:seeAlso <presets.ttl> .")
    return "\n\n".join(blocks) + "\n"


def plugin_uri_of(manifest: str) -> str:
    match = re.search(r"^<([^>]+)>\n\ta lv2:Plugin", manifest, re.M)
    if not match:
        raise ValueError("no plug-in in manifest.ttl")
    return match.group(1)


def rewrite(path: Path, corrected: str) -> None:
    if path.read_text(encoding="utf-8") != corrected:
        path.write_text(corrected, encoding="utf-8")


def main() -> int:
    if len(sys.argv) != 3:
        print("usage: correct_lv2_metadata.py BUNDLE_DIR PROJECT_VERSION", file=sys.stderr)
        return 2
    bundle, project_version = Path(sys.argv[1]), sys.argv[2]
    manifest_path, dsp_path, presets_path = bundle / "manifest.ttl", bundle / "dsp.ttl", bundle / "presets.ttl"
    try:
        manifest = manifest_path.read_text(encoding="utf-8")
        plugin_uri = plugin_uri_of(manifest)
        presets = preset_entries(presets_path.read_text(encoding="utf-8"), plugin_uri) if presets_path.exists() else []
        rewrite(dsp_path, correct_dsp(dsp_path.read_text(encoding="utf-8"), project_version, plugin_uri))
        rewrite(manifest_path, correct_manifest(manifest, plugin_uri, presets))
    except (OSError, ValueError) as error:
        print(f"correct_lv2_metadata.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
