// Installation files for the stand-in server: each tool's extension as a .zxp archive with the
// manifest that the app reads back (bundle id and version). Made with Debian's `zip`.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

function manifest(bundleId, version, name) {
  return `<?xml version="1.0" encoding="UTF-8"?>
<ExtensionManifest Version="7.0"
  ExtensionBundleId="${bundleId}"
  ExtensionBundleVersion="${version}"
  ExtensionBundleName="${name}">
  <ExtensionList><Extension Id="${bundleId}.panel" Version="${version}"/></ExtensionList>
</ExtensionManifest>
`;
}

/** The bundle id of a tool's extension: the maker's prefix and the name, lower case, blanks as "-". */
export function bundleId(prefix, name) {
  return prefix + name.toLowerCase().replaceAll(" ", "-");
}

export function zxp(name, version, bundlePrefix) {
  const dir = mkdtempSync(join(tmpdir(), "ostrel-zxp-"));
  try {
    mkdirSync(join(dir, "CSXS"));
    writeFileSync(join(dir, "CSXS", "manifest.xml"), manifest(bundleId(bundlePrefix, name), version, name));
    writeFileSync(join(dir, "index.html"), `<!doctype html><title>${name}</title><p>${name} ${version}</p>\n`);
    execFileSync("zip", ["-qrX", "package.zxp", "CSXS", "index.html"], { cwd: dir });
    return readFileSync(join(dir, "package.zxp"));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Gives `state.packageFor`: a purchased tool's package, its first download possibly older. */
export function packagesOf(state, bundlePrefix) {
  const downloads = new Map();
  return (prefix) => {
    const tool = state.tools.find((t) => t.prefix === prefix && t.purchased);
    if (!tool) return null;
    const count = (downloads.get(prefix) ?? 0) + 1;
    downloads.set(prefix, count);
    const version = count === 1 && state.firstDownload?.[prefix] ? state.firstDownload[prefix] : tool.version;
    return { fileName: `${tool.name}-${version}.zxp`, bytes: zxp(tool.name, version, bundlePrefix) };
  };
}
