// Addresses of the product's pages; set at build time (VITE_TOLVEK_*_URL), with these as defaults.
const env = import.meta.env as Record<string, string | undefined>;

export const WEBSITE_URL = env.VITE_TOLVEK_WEBSITE_URL || 'https://tolvek.app/';
export const DOCS_URL = env.VITE_TOLVEK_DOCS_URL || 'https://tolvek.app/docs';
export const RELEASE_NOTES_URL = env.VITE_TOLVEK_RELEASE_NOTES_URL || 'https://tolvek.app/releases';
