import { followsSystem, isLightTheme } from '../../styles/themes/catalog';

export type AppearanceMode = 'light' | 'dark' | 'system';

/** The mode the Appearance row shows for a theme setting. */
export function appearanceModeOf(theme: string): AppearanceMode {
  if (followsSystem({ theme })) return 'system';
  return isLightTheme(theme) ? 'light' : 'dark';
}

/** The theme after choosing a mode: a theme of the chosen kind is kept, else that kind's default. */
export function themeForMode(mode: AppearanceMode, theme: string): string {
  if (mode === 'system') return 'system';
  const current = appearanceModeOf(theme);
  if (mode === 'light') return current === 'light' ? theme : 'light';
  return current === 'dark' ? theme : 'dark';
}
