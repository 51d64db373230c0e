// A 2 x 2 PNG for the profile image.
const avatarImage =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEUlEQVR4nGP4EG//H4QZYAwAW8wKNUltEggAAAAASUVORK5CYII=";

export function freshState() {
  return {
    requests: [],
    token: "tok-e2e-4f1c",
    otp: "482913",
    // A code that the server answers as one attempt too many.
    lockingOtp: "999999",
    user: { id: "u-1", email: "ada@example.com", name: "Ada Lovelace", image: avatarImage, customerName: null },
    tools: [
      { purchased: true, id: "1", name: "Nimbus", description: "Soft shadows for shape layers", icon: "cloud", price: 19.5, version: "2.1.0", latestReleaseDate: null, prefix: "nmb" },
      { purchased: true, id: "2", name: "Tessellate", description: "Align layers on a grid", icon: "grid-3x3", price: 39, version: "1.2.0", latestReleaseDate: null, prefix: "tsl" },
      { purchased: false, id: "3", name: "Gleam", description: "Light sweeps in one click", icon: "sparkles", price: 29, version: "1.0.0", latestReleaseDate: null, prefix: "glm" },
      { purchased: true, id: "4", name: "Breaker", description: "Shatter text into pieces along any path, with gravity, wind and a timing curve for every glyph", icon: "no-such-icon", price: 15, version: "0.9.0", latestReleaseDate: null, prefix: "brk" },
    ],
    releases: {
      tsl: [
        { version: "1.2.0", notes: ["Snaps to guides", "Faster previews"], latest: true, releasedAt: new Date().toISOString() },
        { version: "1.1.0", notes: "Keeps anchor points", latest: false, releasedAt: new Date(Date.now() - 3 * 864e5).toISOString() },
        { version: "1.0.0", notes: "First release", latest: false, releasedAt: "2025-03-05T12:00:00Z" },
        { version: "0.9.0", notes: "Beta", latest: false, releasedAt: "2024-11-20T12:00:00Z" },
      ],
      nmb: [
        { version: "2.1.0", notes: "Deeper shadows", latest: true, releasedAt: "2025-01-10T00:00:00Z" },
        { version: "2.0.0", notes: "Initial", latest: false, releasedAt: "2024-12-01T00:00:00Z" },
      ],
    },
    // Nimbus's first download is its previous release.
    firstDownload: { nmb: "2.0.0" },
  };
}

const daysAgo = (n) => new Date(Date.now() - n * 864e5).toISOString();

/**
 * The stand-in server's catalogue for trying the app: a known user and three purchased tools
 * whose packages install as extensions, and one to buy. Tessellate's first download is its
 * previous release, so an update is offered once it is installed.
 */
export function standInState() {
  return {
    token: "tok-stand-in",
    otp: "482913",
    lockingOtp: "999999",
    user: { id: "u-1", email: "ada@example.com", name: "Ada Lovelace", image: null, customerName: null },
    tools: [
      { purchased: true, id: "1", name: "Tessellate", description: "Align layers on a grid", icon: "grid-3x3", price: 39, version: "1.2.0", latestReleaseDate: daysAgo(0), prefix: "TESSL" },
      { purchased: true, id: "2", name: "Gather", description: "Collect fonts and footage of a project", icon: "folder-input", price: 29, version: "2.0.1", latestReleaseDate: daysAgo(12), prefix: "GATHR" },
      { purchased: true, id: "3", name: "Nimbus", description: "Soft shadows for shape layers", icon: "cloud", price: 19.5, version: "1.0.3", latestReleaseDate: daysAgo(40), prefix: "NIMBS" },
      { purchased: false, id: "4", name: "Gleam", description: "Light sweeps in one click", icon: "sparkles", price: 29, version: "1.0.0", latestReleaseDate: daysAgo(90), prefix: "GLEAM" },
    ],
    releases: {
      TESSL: [
        { version: "1.2.0", notes: ["Snaps to guides", "Faster previews"], latest: true, releasedAt: daysAgo(0) },
        { version: "1.1.0", notes: "Keeps anchor points", latest: false, releasedAt: daysAgo(3) },
        { version: "1.0.0", notes: "First release", latest: false, releasedAt: "2025-03-05T12:00:00Z" },
      ],
      GATHR: [
        { version: "2.0.1", notes: ["Reports in Markdown", "Skips missing footage"], latest: true, releasedAt: daysAgo(12) },
        { version: "2.0.0", notes: "Collects fonts", latest: false, releasedAt: daysAgo(30) },
      ],
      NIMBS: [{ version: "1.0.3", notes: "Sharper edges", latest: true, releasedAt: daysAgo(40) }],
    },
    // The version that the first download of a tool gets, when it is not the latest.
    firstDownload: { TESSL: "1.1.0" },
  };
}
