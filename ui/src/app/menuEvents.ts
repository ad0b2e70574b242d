import { useEffect } from 'react';
import { insideApplication } from '../bridge/ipc';
import type { DesktopAPI } from '../bridge/desktopApi';
import {
  openSettings,
  openImport,
  addNewCollection,
  newRequestInNewTab,
  closeActiveTab,
  openAbout,
  checkForUpdates,
  doZoomIn,
  doZoomOut,
  doResetZoom,
  toggleSidebar,
  toggleConsole,
  openDocs,
  openReleaseNotes,
} from './actions';
import { desktopAPI } from '../bridge/desktopApi';

// The native menu's events and the page menu's "__menu:" window events, both routed to the same actions.

type Subscriber = keyof DesktopAPI & `onMenu${string}`;

export const MENU_EVENTS: readonly { name: string; subscribe: Subscriber; action: () => void }[] = [
  { name: 'open-settings', subscribe: 'onMenuOpenSettings', action: openSettings },
  { name: 'import', subscribe: 'onMenuImport', action: openImport },
  { name: 'new-collection', subscribe: 'onMenuNewCollection', action: () => addNewCollection() },
  { name: 'new-request', subscribe: 'onMenuNewRequest', action: newRequestInNewTab },
  { name: 'close-tab', subscribe: 'onMenuCloseTab', action: closeActiveTab },
  { name: 'about', subscribe: 'onMenuAbout', action: openAbout },
  { name: 'check-for-updates', subscribe: 'onMenuCheckForUpdates', action: checkForUpdates },
  { name: 'zoom-in', subscribe: 'onMenuZoomIn', action: doZoomIn },
  { name: 'zoom-out', subscribe: 'onMenuZoomOut', action: doZoomOut },
  { name: 'reset-zoom', subscribe: 'onMenuResetZoom', action: doResetZoom },
  { name: 'toggle-sidebar', subscribe: 'onMenuToggleSidebar', action: toggleSidebar },
  { name: 'toggle-console', subscribe: 'onMenuToggleConsole', action: toggleConsole },
  { name: 'docs', subscribe: 'onMenuDocs', action: openDocs },
  { name: 'release-notes', subscribe: 'onMenuReleaseNotes', action: openReleaseNotes },
];

/** The page menu's actions that arrive as window events; "settings" is its name for open-settings. */
const WINDOW_EVENTS: readonly [string, () => void][] = [
  ['new-request', newRequestInNewTab],
  ['new-collection', () => addNewCollection()],
  ['import', openImport],
  ['close-tab', closeActiveTab],
  ['settings', openSettings],
  ['about', openAbout],
  ['check-for-updates', checkForUpdates],
  ['toggle-sidebar', toggleSidebar],
  ['toggle-console', toggleConsole],
];

function safely(action: () => void) {
  return () => {
    try {
      action();
    } catch (err) {
      console.error('menu action failed:', err);
    }
  };
}

/** Subscribes once on mount; every subscription is released on unmount. */
export function useMenuEvents(): void {
  useEffect(() => {
    const offs: (() => void)[] = [];
    if (insideApplication()) {
      for (const ev of MENU_EVENTS) {
        try {
          const subscribe = desktopAPI[ev.subscribe] as (h: () => void) => () => void;
          offs.push(subscribe(safely(ev.action)));
        } catch {
          /* a subscription that cannot be made is ignored */
        }
      }
    }
    for (const [name, action] of WINDOW_EVENTS) {
      const handler = safely(action);
      window.addEventListener(`__menu:${name}`, handler);
      offs.push(() => window.removeEventListener(`__menu:${name}`, handler));
    }
    return () => {
      for (const off of offs) {
        try {
          off();
        } catch {
          /* ignored */
        }
      }
    };
  }, []);
}
