// What the shell uses of the updater; the dialog itself (UpdateModal.tsx) is loaded on demand.
import { updater } from './updater';

export { useUpdaterEvents, useUpdaterState } from './updater';
export type { UpdateInfo, UpdatePhase, UpdaterState } from './updaterController';

/** The menu's "Check for Updates…" (menu:check-for-updates) and the page's own menu item. */
export function startManualUpdateCheck(): void {
  void updater.startManualCheck();
}
export const checkForUpdatesManually = startManualUpdateCheck;

/** For a shell that keeps its own open flag: the dialog's state stays for the next event. */
export function closeUpdateDialog(): void {
  updater.close();
}
