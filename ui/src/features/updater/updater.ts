// The page's one updater controller, bound to desktopAPI, local storage and the notices.
// A module store beside Redux: the update events' state, read by the update dialog and the About section, is none of the store's eleven slices.
import { useEffect, useSyncExternalStore } from 'react';
import { createUpdaterController, type UpdaterBridge, type UpdaterState } from './updaterController';
import { sonnerNotices } from './notices';
import { desktopAPI } from '../../bridge/desktopApi';

export const updater = createUpdaterController({
  bridge: () => (desktopAPI as unknown as UpdaterBridge),
  storage: () => (typeof window === 'undefined' ? undefined : window.localStorage),
  now: () => Date.now(),
  notices: sonnerNotices,
});

export function useUpdaterState(): UpdaterState {
  return useSyncExternalStore(updater.subscribe, updater.getState, updater.getState);
}

/**
 * Follows the six update events for as long as the calling component is mounted (mount it once,
 * in the shell). Returns whether the dialog is open; `onOpenChange` hears every change of it.
 */
export function useUpdaterEvents(onOpenChange?: (open: boolean) => void): boolean {
  useEffect(() => updater.attach(), []);
  const { open } = useUpdaterState();
  useEffect(() => {
    onOpenChange?.(open);
  }, [open, onOpenChange]);
  return open;
}
