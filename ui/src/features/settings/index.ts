import { useLayoutEffect } from 'react';
import { useStore } from 'react-redux';
import type { AppStore } from '../../store/store';
import { desktopAPI } from '../../bridge/desktopApi';
import { insideApplication } from '../../bridge/ipc';
import { applyInitialTheme, startThemeApplication, type AppearanceApi } from './themeApplication';
import type { RootState } from '../../store/rootReducer';

export { applyThemeClasses, rootClassesFor, startThemeApplication, type AppearanceApi } from './themeApplication';
export { LIGHT_THEMES, DARK_THEMES, ALL_THEMES, isLightTheme, effectiveTheme } from '../../styles/themes/catalog';

/** Root attribute that keeps the page unpainted until its theme is known (see themes/index.css). */
export const THEME_PENDING_ATTR = 'data-theme-pending';
const PENDING_LIMIT_MS = 3000;

function appearanceApi(): AppearanceApi | null {
  return insideApplication() ? desktopAPI : null;
}

/**
 * Called before the first render. The settings live in IndexedDB, which has no synchronous read, so
 * the page stays unpainted (the window's own background shows) until the store has loaded; the
 * stored theme is then put on the root in the same task that resolves the load, before the shell
 * renders. A load that fails or hangs never keeps the page hidden.
 */
export function applyStoredThemeBeforePaint(storeReady: Promise<AppStore>): Promise<void> {
  const root = document.documentElement;
  root.setAttribute(THEME_PENDING_ATTR, '');
  const reveal = () => root.removeAttribute(THEME_PENDING_ATTR);
  const limit = setTimeout(reveal, PENDING_LIMIT_MS);
  return storeReady.then(
    (store) => {
      applyInitialTheme(store.getState().settings);
      clearTimeout(limit);
      reveal();
    },
    () => {
      clearTimeout(limit);
      reveal();
    },
  );
}

/** The shell calls this once: the theme follows the settings (and the system) for the page's life. */
export function useThemeApplication(): void {
  const store = useStore<RootState>();
  // A layout effect: the first application lands before the shell's first paint.
  useLayoutEffect(() => startThemeApplication(store, appearanceApi()), [store]);
}
