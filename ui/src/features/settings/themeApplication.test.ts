// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../store/store';
import { setTheme, setSystemDarkTheme, setSystemLightTheme, setRequestTimeout } from '../../store/slices/settingsSlice';
import { applyThemeClasses, rootClassesFor, startThemeApplication, type AppearanceApi } from './themeApplication';
import { getAppliedTheme } from '../../styles/themes/appliedTheme';
import { effectiveTheme } from '../../styles/themes/catalog';

const root = () => document.documentElement;
const classes = () => [...root().classList].sort();

/** A scriptable appearance: the native answer, its change event and the page's media query. */
function fakeAppearance(initial: 'dark' | 'light', opts: { nativeFails?: boolean } = {}) {
  let appearance = initial;
  const nativeHandlers = new Set<(a: 'dark' | 'light') => void>();
  const queryHandlers = new Set<(e: { matches: boolean }) => void>();
  const titleBar: string[] = [];
  const api: AppearanceApi = {
    setTitleBarTheme: vi.fn(async (t: string) => {
      titleBar.push(t);
      return null;
    }),
    getSystemTheme: vi.fn(async () => {
      if (opts.nativeFails) throw new Error('no answer');
      return appearance;
    }),
    onSystemAppearanceChanged: (h) => {
      nativeHandlers.add(h);
      return () => nativeHandlers.delete(h);
    },
  };
  let queryDark = initial === 'dark';
  window.matchMedia = ((q: string) => ({
    media: q,
    get matches() {
      return queryDark;
    },
    addEventListener: (_: string, h: (e: { matches: boolean }) => void) => queryHandlers.add(h),
    removeEventListener: (_: string, h: (e: { matches: boolean }) => void) => queryHandlers.delete(h),
  })) as unknown as typeof window.matchMedia;
  return {
    api,
    titleBar,
    subscribers: () => nativeHandlers.size + queryHandlers.size,
    /** The operating system switches: the native event and the media query both report it. */
    flipNative(a: 'dark' | 'light') {
      appearance = a;
      for (const h of [...nativeHandlers]) h(a);
    },
    flipQuery(dark: boolean) {
      queryDark = dark;
      for (const h of [...queryHandlers]) h({ matches: dark });
    },
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  root().className = '';
});
afterEach(() => vi.restoreAllMocks());

describe('root classes of a theme', () => {
  it.each([
    ['github-light', ['light', 'theme-github-light']],
    ['dark', []],
    ['light', ['light']],
    ['dracula', ['theme-dracula']],
    ['rose-pine-dawn', ['light', 'theme-rose-pine-dawn']],
    ['catppuccin-mocha', ['theme-catppuccin-mocha']],
  ])('%s', (theme, expected) => {
    expect(rootClassesFor(theme)).toEqual(expected);
    root().classList.add('keep-me', 'dark', 'theme-nord');
    applyThemeClasses(theme);
    expect(classes()).toEqual(['keep-me', ...expected].sort());
  });
});

describe('transitions during a switch', () => {
  it('are held back while a changed palette is drawn, and only then', async () => {
    applyThemeClasses('nord');
    expect(root().hasAttribute('data-theme-switching')).toBe(true);
    await new Promise((r) => setTimeout(r, 100));
    expect(root().hasAttribute('data-theme-switching')).toBe(false);
    applyThemeClasses('nord');
    expect(root().hasAttribute('data-theme-switching')).toBe(false);
  });
});

describe('effective theme', () => {
  it.each([
    [{ theme: 'nord' }, true, 'nord'],
    [{ theme: 'system' }, true, 'dark'],
    [{ theme: 'system' }, false, 'light'],
    [{ theme: 'system', systemDarkTheme: 'nord', systemLightTheme: 'one-light' }, true, 'nord'],
    [{ theme: 'system', systemDarkTheme: 'nord', systemLightTheme: 'one-light' }, false, 'one-light'],
    // Stored names that are no theme fall back to the defaults (system mode, dark, light).
    [{ theme: 'no-such-theme' }, false, 'light'],
    [{ theme: 'system', systemDarkTheme: 'bogus' }, true, 'dark'],
  ])('%j dark=%s gives %s', (settings, dark, expected) => {
    expect(effectiveTheme(settings, dark)).toBe(expected);
  });
});

describe('theme application with the real store', () => {
  it('applies the setting, tells the title bar, and follows changes of the theme only', async () => {
    const fake = fakeAppearance('light');
    const store = createAppStore();
    store.dispatch(setTheme('github-light'));
    const stop = startThemeApplication(store, fake.api);
    expect(classes()).toEqual(['light', 'theme-github-light']);
    expect(fake.titleBar).toEqual(['light']);
    store.dispatch(setTheme('dracula'));
    expect(classes()).toEqual(['theme-dracula']);
    await settle();
    expect(fake.titleBar).toEqual(['light', 'dark']);
    expect(getAppliedTheme()).toBe('dracula');
    // Another setting does not re-apply anything.
    const list = root().classList;
    const spy = vi.spyOn(list, 'remove');
    store.dispatch(setRequestTimeout(1000));
    expect(spy).not.toHaveBeenCalled();
    expect(fake.subscribers()).toBe(0);
    stop();
  });

  it('system mode with nord: the system turning dark gives theme-nord and a dark title bar', async () => {
    const fake = fakeAppearance('light');
    const store = createAppStore();
    store.dispatch(setSystemDarkTheme('nord'));
    store.dispatch(setSystemLightTheme('github-light'));
    store.dispatch(setTheme('system'));
    const stop = startThemeApplication(store, fake.api);
    expect(fake.titleBar[0]).toBe('system');
    await settle();
    expect(classes()).toEqual(['light', 'theme-github-light']);
    expect(fake.titleBar).toEqual(['system', 'light']);

    fake.flipNative('dark');
    expect(classes()).toEqual(['theme-nord']);
    expect(fake.titleBar.at(-1)).toBe('dark');
    expect(getAppliedTheme()).toBe('nord');

    fake.flipQuery(false);
    expect(classes()).toEqual(['light', 'theme-github-light']);

    // Leaving system mode ends both subscriptions: later reports change nothing.
    store.dispatch(setTheme('monokai'));
    expect(fake.subscribers()).toBe(0);
    fake.flipNative('light');
    expect(classes()).toEqual(['theme-monokai']);
    stop();
  });

  it('system mode asks the media query when the native answer fails', async () => {
    const fake = fakeAppearance('dark', { nativeFails: true });
    const store = createAppStore();
    store.dispatch(setSystemDarkTheme('tokyo-night'));
    store.dispatch(setTheme('system'));
    const stop = startThemeApplication(store, fake.api);
    await settle();
    expect(classes()).toEqual(['theme-tokyo-night']);
    stop();
    expect(fake.subscribers()).toBe(0);
  });

  it('a late native answer does not undo a newer appearance report', async () => {
    const fake = fakeAppearance('light');
    let answer!: (v: string) => void;
    fake.api.getSystemTheme = () => new Promise((r) => (answer = r));
    const store = createAppStore();
    store.dispatch(setTheme('system'));
    const stop = startThemeApplication(store, fake.api);
    fake.flipNative('dark');
    answer('light');
    await settle();
    expect(classes()).toEqual([]);
    stop();
  });

  it('a title-bar call waits for the answer to the one before, also when that one failed', async () => {
    const fake = fakeAppearance('dark');
    const answers: Array<{ value: string; settle: (ok: boolean) => void }> = [];
    fake.api.setTitleBarTheme = (value: string) =>
      new Promise((resolve, reject) => answers.push({ value, settle: (ok) => (ok ? resolve(null) : reject(new Error('no window'))) }));
    const store = createAppStore();
    store.dispatch(setTheme('light'));
    const stop = startThemeApplication(store, fake.api);
    store.dispatch(setTheme('system'));
    await settle();
    expect(answers.map((a) => a.value)).toEqual(['light']);
    answers[0].settle(false);
    await settle();
    expect(answers.map((a) => a.value)).toEqual(['light', 'system']);
    answers[1].settle(true);
    await settle();
    expect(answers.map((a) => a.value)).toEqual(['light', 'system', 'dark']);
    answers[2].settle(true);
    // With nothing unanswered, the next call goes at once.
    await settle();
    store.dispatch(setTheme('light'));
    expect(answers.map((a) => a.value)).toEqual(['light', 'system', 'dark', 'light']);
    stop();
  });

  it('changing the system themes while in system mode re-subscribes once', async () => {
    const fake = fakeAppearance('dark');
    const store = createAppStore();
    store.dispatch(setTheme('system'));
    const stop = startThemeApplication(store, fake.api);
    await settle();
    expect(fake.subscribers()).toBe(2);
    store.dispatch(setSystemDarkTheme('dracula'));
    await settle();
    expect(fake.subscribers()).toBe(2);
    expect(classes()).toEqual(['theme-dracula']);
    stop();
    expect(fake.subscribers()).toBe(0);
  });
});
