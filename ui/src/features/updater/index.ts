import { insideApplication } from '../../bridge/ipc';
import { notify } from '../../components/toast';

/** A check the user asked for; the update events drive what follows. */
export function startManualUpdateCheck(): void {
  if (!insideApplication()) return;
  window.desktopAPI.checkForUpdates().catch(() => notify.error('Could not check for updates right now.', 5000));
}
