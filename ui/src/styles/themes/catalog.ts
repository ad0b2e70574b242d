// The sixteen colour themes: names, labels and which group each belongs to. Pure data, shared by
// the page's theme application, the code editors and the settings dialog.

export interface ThemeInfo {
  name: string;
  label: string;
}

export const LIGHT_THEMES: readonly ThemeInfo[] = [
  { name: 'light', label: 'Light' },
  { name: 'solarized-light', label: 'Solarized Light' },
  { name: 'github-light', label: 'GitHub Light' },
  { name: 'one-light', label: 'One Light' },
  { name: 'catppuccin-latte', label: 'Catppuccin Latte' },
  { name: 'quiet-light', label: 'Quiet Light' },
  { name: 'rose-pine-dawn', label: 'Rosé Pine Dawn' },
];

export const DARK_THEMES: readonly ThemeInfo[] = [
  { name: 'dark', label: 'Dark' },
  { name: 'dracula', label: 'Dracula' },
  { name: 'nord', label: 'Nord' },
  { name: 'solarized-dark', label: 'Solarized Dark' },
  { name: 'one-dark-pro', label: 'One Dark Pro' },
  { name: 'monokai', label: 'Monokai' },
  { name: 'github-dark', label: 'GitHub Dark' },
  { name: 'tokyo-night', label: 'Tokyo Night' },
  { name: 'catppuccin-mocha', label: 'Catppuccin Mocha' },
];

export const ALL_THEMES: readonly ThemeInfo[] = [...LIGHT_THEMES, ...DARK_THEMES];

const LIGHT_NAMES = new Set(LIGHT_THEMES.map((t) => t.name));
const KNOWN_NAMES = new Set(ALL_THEMES.map((t) => t.name));

export function isLightTheme(name: string | undefined | null): boolean {
  return typeof name === 'string' && LIGHT_NAMES.has(name);
}

export function isKnownTheme(name: unknown): name is string {
  return typeof name === 'string' && KNOWN_NAMES.has(name);
}

/** The class that the root element carries for a theme besides "light" (none for "dark" and "light"). */
export function themeClass(name: string): string | null {
  return name === 'dark' || name === 'light' ? null : `theme-${name}`;
}

export interface ThemeSettings {
  theme: string;
  systemLightTheme?: string;
  systemDarkTheme?: string;
}

/** True when the setting follows the system: "system", or a stored name that is no theme (the default). */
export function followsSystem(settings: ThemeSettings): boolean {
  return settings?.theme === 'system' || !isKnownTheme(settings?.theme);
}

/**
 * The theme in effect: the setting itself, or in system mode the theme chosen for the current
 * appearance. A stored name that is no theme falls back to the default of its slot.
 */
export function effectiveTheme(settings: ThemeSettings, systemDark: boolean): string {
  if (!followsSystem(settings)) return settings.theme;
  return systemDark
    ? isKnownTheme(settings?.systemDarkTheme) ? settings.systemDarkTheme : 'dark'
    : isKnownTheme(settings?.systemLightTheme) ? settings.systemLightTheme : 'light';
}
