// Fixed texts, keys and the build's release-notes address.
export const SKIP_VERSION_KEY = 'tolvek.updater.skipVersion';
export const REMIND_UNTIL_KEY = 'tolvek.updater.remindUntil';
export const REMIND_LATER_MS = 86_400_000;
export const CHECK_NOTICE_ID = 'update-check';

/** The product's release-notes page, a setting of the build. */
export const DEFAULT_RELEASE_NOTES_URL: string =
  (import.meta.env?.VITE_TOLVEK_RELEASE_NOTES_URL as string | undefined) || 'https://tolvek.invalid/releases';

export const TEXT = {
  checking: 'Checking for updates…',
  checkFailed: 'Could not check for updates right now.',
  latest: 'You are on the latest version.',
  errorFallback: 'Update check failed. Please try again later.',
  downloadStartFailed: 'Could not start update download.',
  downloadFailedFallback: 'Update download failed. Please try again.',
} as const;
