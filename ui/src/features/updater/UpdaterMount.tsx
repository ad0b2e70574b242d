import { lazy, Suspense, useEffect } from 'react';
import { useUpdaterEvents } from './updater';
import { startManualUpdateCheck } from './index';

const UpdateModal = lazy(() => import('./UpdateModal'));

/** The updater for a shell that has no wiring of its own: events, the menu's check, the dialog. */
export function UpdaterMount() {
  const open = useUpdaterEvents();
  useEffect(() => window.desktopAPI?.onMenuCheckForUpdates?.(() => startManualUpdateCheck()), []);
  return open ? (
    <Suspense fallback={null}>
      <UpdateModal />
    </Suspense>
  ) : null;
}
