// The custom properties of each theme, read from its token file: the stylesheet applies these files
// to the page, and what script draws itself (every theme's miniature in the settings dialog, the code
// editors' palettes) reads them here, so that each colour is written once, in its theme's file.
import { isKnownTheme, isLightTheme } from './catalog';

const SOURCES = import.meta.glob<string>(['./*.css', '!./index.css'], { query: '?raw', import: 'default', eager: true });

/** The custom properties a style sheet's text declares; a later declaration wins, as on the page. */
export function declaredProperties(css: string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const m of css.replace(/\/\*[\s\S]*?\*\//g, '').matchAll(/(--[\w-]+)\s*:\s*([^;{}]+);/g)) out[m[1]!] = m[2]!.trim();
  return out;
}

const own = (theme: string) => declaredProperties(SOURCES[`./${theme}.css`] ?? '');
const resolved = new Map<string, Readonly<Record<string, string>>>();

/**
 * The properties on the root while a theme is applied: the base (dark) rule's, then for a light
 * theme the light rule's, then the theme's own. A name that is no theme gets the base rule's.
 */
export function themeProperties(theme: string): Readonly<Record<string, string>> {
  const name = isKnownTheme(theme) ? theme : 'dark';
  let props = resolved.get(name);
  if (!props) {
    props = Object.freeze({
      ...own('dark'),
      ...(isLightTheme(name) && name !== 'light' ? own('light') : {}),
      ...(name !== 'dark' ? own(name) : {}),
    });
    resolved.set(name, props);
  }
  return props;
}

const kebab = (role: string) => role.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`);

/** One group of a theme's colours by role: `group` "editor" and role `activeLine` read `--editor-active-line`. */
export function themeColours<R extends string>(theme: string, group: string, roles: readonly R[]): Record<R, string> {
  const props = themeProperties(theme);
  const out = {} as Record<R, string>;
  for (const role of roles) out[role] = props[`--${group}-${kebab(role)}`] ?? '';
  return out;
}
