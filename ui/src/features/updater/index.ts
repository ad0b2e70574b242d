// What the shell uses of the updater; the dialog itself (UpdateModal.tsx) is loaded on demand.
import { updater } from './updater';

export { useUpdaterEvents, useUpdaterState } from './updater';
export type { UpdateInfo, UpdatePhase, UpdaterState } from './updaterController';

/** The menu's "Check for Updates…" (menu:check-for-updates) and the page's own menu item. */
export function startManualUpdateCheck(): void {
  void updater.startManualCheck();
}
