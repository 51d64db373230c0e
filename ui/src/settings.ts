declare const __OSTREL_SETTINGS__: {
  api_origin: string;
  website_origin: string;
  docs_origin: string;
  store_name: string;
  store_domain: string;
  support_email: string;
  ownership_notice: string;
};

export const settings = __OSTREL_SETTINGS__;

export function ownershipNotice(year: number): string {
  return settings.ownership_notice.replace("{year}", String(year));
}
