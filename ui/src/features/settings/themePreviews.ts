// The eight colours of each theme's miniature window in the settings dialog, from its token file.
import { ALL_THEMES } from '../../styles/themes/catalog';
import { themeColours } from '../../styles/themes/themeTokens';

const ROLES = ['bg', 'panel', 'rail', 'border', 'input', 'accent', 'text', 'textMuted'] as const;

export type PreviewColours = Record<(typeof ROLES)[number], string>;

export const THEME_PREVIEWS: Readonly<Record<string, PreviewColours>> = Object.fromEntries(
  ALL_THEMES.map((t) => [t.name, themeColours(t.name, 'preview', ROLES)]),
);

export function previewColours(theme: string): PreviewColours {
  return THEME_PREVIEWS[theme] ?? THEME_PREVIEWS.dark!;
}
