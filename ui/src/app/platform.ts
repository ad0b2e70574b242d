import { insideApplication } from '../bridge/ipc';
import { isMacPlatform } from '../features/shortcuts';

/** The page's own title-bar menu and window buttons are drawn only inside the app on Windows. */
export function showsWindowsChrome(): boolean {
  return insideApplication() && typeof navigator !== 'undefined' && navigator.userAgent.includes('Windows');
}

/** "⌘K" on macOS, "Ctrl+K" elsewhere. */
export function searchKeys(): string {
  return isMacPlatform() ? '⌘K' : 'Ctrl+K';
}

export { isMacPlatform };
