import { settings } from "../settings";

export function slugify(name: string): string {
  return name
    .toLowerCase()
    .trim()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
}

export const storePageUrl = (name: string) => `${settings.website_origin}/tools/${slugify(name)}`;
export const docsUrl = (name: string) => `${settings.docs_origin}/${slugify(name)}/overview`;
