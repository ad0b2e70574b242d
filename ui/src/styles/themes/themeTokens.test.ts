import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { ALL_THEMES, DARK_THEMES, LIGHT_THEMES } from './catalog';
import { themeColours, themeProperties } from './themeTokens';

/** A theme file's own custom properties, read here straight from the file. */
function own(theme: string): Record<string, string> {
  const css = readFileSync(join(__dirname, `${theme}.css`), 'utf8');
  const out: Record<string, string> = {};
  for (const m of css.matchAll(/(--[a-z-]+):\s*([^;]+);/g)) out[m[1]] = m[2].trim();
  return out;
}

const PREVIEW = ['bg', 'panel', 'rail', 'border', 'input', 'accent', 'text', 'textMuted'];
const PALETTE = ['fg', 'selection', 'cursor', 'activeLine', 'matchBracket', 'keyword', 'string', 'number', 'comment', 'property', 'func', 'operator', 'constant'];
const prop = (group: string, role: string) => `--${group}-${role.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}`;
const fromFile = (props: Record<string, string>, group: string, roles: string[]) =>
  Object.fromEntries(roles.map((r) => [r, props[prop(group, r)]]));

describe('the colours script draws with come from the theme files', () => {
  it.each(ALL_THEMES.map((t) => t.name))('%s: the miniature has the eight colours its own file sets', (name) => {
    const file = fromFile(own(name), 'preview', PREVIEW);
    for (const [role, v] of Object.entries(file)) expect(v, role).toMatch(/^#[0-9A-Fa-f]{6}$/);
    expect(themeColours(name, 'preview', PREVIEW)).toEqual(file);
  });

  it.each(DARK_THEMES.map((t) => t.name))('%s: the editors take the palette its own file sets and the base placeholder', (name) => {
    const file = fromFile(own(name), 'editor', PALETTE);
    for (const [role, v] of Object.entries(file)) expect(v, role).toMatch(/^#[0-9A-Fa-f]{6}([0-9A-Fa-f]{2})?$/);
    expect(themeColours(name, 'editor', [...PALETTE, 'placeholder'])).toEqual({ ...file, placeholder: own('dark')['--editor-placeholder'] });
  });

  it.each(LIGHT_THEMES.map((t) => t.name))('%s: no palette of its own; the editors take the light caret and placeholder', (name) => {
    if (name !== 'light') expect(Object.keys(own(name)).filter((k) => k.startsWith('--editor-'))).toEqual([]);
    expect(Object.keys(own('light')).filter((k) => k.startsWith('--editor-')).sort()).toEqual(['--editor-cursor', '--editor-placeholder']);
    expect(themeColours(name, 'editor', ['cursor', 'placeholder'])).toEqual(fromFile(own('light'), 'editor', ['cursor', 'placeholder']));
  });

  it('a theme carries what the page applies: the base rule, the light rule for a light theme, then its own', () => {
    expect(themeProperties('github-light')).toEqual({ ...own('dark'), ...own('light'), ...own('github-light') });
    expect(themeProperties('nord')).toEqual({ ...own('dark'), ...own('nord') });
    expect(themeProperties('no-such-theme')).toEqual(own('dark'));
  });

  it.each([
    ['preview', 'light', PREVIEW, ['#F7F8FA', '#FFFFFF', '#ECECEE', '#D5D7DB', '#FFFFFF', '#2e86ff', '#2B2D30', '#8B9098']],
    ['preview', 'dark', PREVIEW, ['#2B2D30', '#232427', '#1C1D1F', '#3F4042', '#3C3F41', '#2e86ff', '#C5C8CE', '#8B9098']],
    ['preview', 'dracula', PREVIEW, ['#282A36', '#21222C', '#191A21', '#44475A', '#383A4B', '#BD93F9', '#F8F8F2', '#6272A4']],
    ['editor', 'dracula', PALETTE, ['#f8f8f2', '#44475a', '#f8f8f2', '#ffffff0d', '#ffffff26', '#ff79c6', '#f1fa8c', '#bd93f9', '#6272a4', '#ff79c6', '#50fa7b', '#ff79c6', '#bd93f9']],
    ['editor', 'nord', PALETTE, ['#d8dee9', '#434c5e', '#d8dee9', '#ffffff0a', '#ffffff1a', '#81a1c1', '#a3be8c', '#b48ead', '#4c566a', '#88c0d0', '#88c0d0', '#81a1c1', '#b48ead']],
    ['editor', 'dark', ['cursor', 'placeholder'], ['#E6E6E6', 'rgba(230,230,230,0.45)']],
    ['editor', 'solarized-light', ['cursor', 'placeholder'], ['#1F2328', 'rgba(31,35,40,0.45)']],
  ])('%s colours of %s stay as they were fixed', (group, name, roles, values) => {
    expect(Object.values(themeColours(name, group, roles))).toEqual(values);
  });
});
