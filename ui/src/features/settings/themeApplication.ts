import '../../styles/themes/index.css';
import { ALL_THEMES, effectiveTheme, followsSystem, isLightTheme, themeClass, type ThemeSettings } from '../../styles/themes/catalog';
import { setAppliedTheme } from '../../styles/themes/appliedTheme';

/** The part of window.desktopAPI that theme application uses. */
export interface AppearanceApi {
  setTitleBarTheme(theme: string): Promise<unknown>;
  getSystemTheme(): Promise<unknown>;
  onSystemAppearanceChanged(handler: (appearance: 'dark' | 'light') => void): () => void;
}

const THEME_CLASSES = ['light', 'dark', ...ALL_THEMES.map((t) => `theme-${t.name}`)];

/** The root classes of a theme: "light" for a light theme, "theme-<name>" unless dark or light. */
export function rootClassesFor(theme: string): string[] {
  const out: string[] = [];
  if (isLightTheme(theme)) out.push('light');
  const c = themeClass(theme);
  if (c) out.push(c);
  return out;
}

/** Root attribute that holds transitions back while a theme switch is drawn (see themes/index.css). */
export const THEME_SWITCHING_ATTR = 'data-theme-switching';
let switchingRoot: HTMLElement | null = null;

// Colour transitions would animate every control from the old palette to the new one, a frame of
// painting each; the switch is drawn once instead, and transitions come back after two frames.
function holdTransitions(root: HTMLElement) {
  root.setAttribute(THEME_SWITCHING_ATTR, '');
  if (switchingRoot === root) return;
  switchingRoot = root;
  const release = () => {
    root.removeAttribute(THEME_SWITCHING_ATTR);
    switchingRoot = null;
  };
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => requestAnimationFrame(release));
  else setTimeout(release, 32);
}

/** Puts a theme's classes on the root element; touches the class list only when it differs. */
export function applyThemeClasses(theme: string, root: HTMLElement = document.documentElement): void {
  const wanted = rootClassesFor(theme);
  const list = root.classList;
  const present = THEME_CLASSES.filter((c) => list.contains(c));
  if (present.length === wanted.length && wanted.every((c) => list.contains(c))) return;
  holdTransitions(root);
  list.remove(...THEME_CLASSES);
  if (wanted.length) list.add(...wanted);
}

function prefersDarkQuery(): MediaQueryList | null {
  try {
    return typeof matchMedia === 'function' ? matchMedia('(prefers-color-scheme: dark)') : null;
  } catch {
    return null;
  }
}

interface SettingsStore {
  getState(): { settings: ThemeSettings };
  subscribe(listener: () => void): () => void;
}

/**
 * Applies the theme of the settings now and whenever `theme`, `systemLightTheme` or
 * `systemDarkTheme` change; in system mode follows the appearance until the setting changes.
 * Returns the function that stops it all.
 */
export function startThemeApplication(
  store: SettingsStore,
  api: AppearanceApi | null,
  root: HTMLElement = document.documentElement,
): () => void {
  let lastTitleBar: string | null = null;
  // A title-bar call waits for the answer to the one before: "system" and then the theme's own kind
  // must take effect on the native side in that order.
  let unanswered = 0;
  let titleBarDone: Promise<unknown> = Promise.resolve();
  const sendTitleBar = (value: string) => {
    try {
      return api!.setTitleBarTheme(value).catch(() => {});
    } catch {
      return undefined; /* outside the application */
    }
  };
  const titleBar = (value: string) => {
    if (!api || value === lastTitleBar) return;
    lastTitleBar = value;
    const answered = () => void unanswered--;
    titleBarDone = (unanswered++ === 0 ? Promise.resolve(sendTitleBar(value)) : titleBarDone.then(() => sendTitleBar(value))).then(answered);
  };
  const apply = (theme: string) => {
    applyThemeClasses(theme, root);
    setAppliedTheme(theme);
    titleBar(isLightTheme(theme) ? 'light' : 'dark');
  };

  let stopSystem: (() => void) | null = null;
  const followSystem = (settings: ThemeSettings): (() => void) => {
    let live = true;
    // Every appearance report counts; an answer to the first question that arrives after a
    // newer report is stale.
    let reports = 0;
    const fromAppearance = (dark: boolean) => {
      if (live) apply(effectiveTheme(settings, dark));
    };
    titleBar('system');
    const query = prefersDarkQuery();
    const asked = reports;
    const fallback = () => {
      if (reports === asked) fromAppearance(query ? query.matches : true);
    };
    try {
      (api ? api.getSystemTheme() : Promise.reject(new Error('no bridge'))).then((answer) => {
        if (answer !== 'dark' && answer !== 'light') return fallback();
        if (reports === asked) fromAppearance(answer === 'dark');
      }, fallback);
    } catch {
      fallback();
    }
    const onQuery = (e: MediaQueryListEvent) => {
      reports++;
      fromAppearance(e.matches);
    };
    query?.addEventListener?.('change', onQuery);
    let offNative = () => {};
    try {
      offNative =
        api?.onSystemAppearanceChanged((appearance) => {
          reports++;
          fromAppearance(appearance === 'dark');
        }) ?? offNative;
    } catch {
      /* outside the application */
    }
    return () => {
      live = false;
      query?.removeEventListener?.('change', onQuery);
      offNative();
    };
  };

  let key: string | null = null;
  const onSettings = () => {
    const s = store.getState().settings;
    const next = `${s.theme}\u0000${s.systemLightTheme ?? ''}\u0000${s.systemDarkTheme ?? ''}`;
    if (next === key) return;
    key = next;
    stopSystem?.();
    stopSystem = null;
    if (followsSystem(s)) stopSystem = followSystem({ ...s });
    else apply(s.theme);
  };
  const unsubscribe = store.subscribe(onSettings);
  onSettings();
  return () => {
    unsubscribe();
    stopSystem?.();
    stopSystem = null;
  };
}

/**
 * The first theme of the page, put on the root synchronously: the setting, or in system mode the
 * theme for the page's own appearance query (the native answer follows right after).
 */
export function applyInitialTheme(settings: ThemeSettings, root: HTMLElement = document.documentElement): string {
  const theme = effectiveTheme(settings, prefersDarkQuery()?.matches ?? true);
  applyThemeClasses(theme, root);
  setAppliedTheme(theme);
  return theme;
}
