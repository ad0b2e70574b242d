import { describe, expect, it } from 'vitest';
import { matchShortcut, isSelectAll, isMacPlatform, SHORTCUTS, SHORTCUT_CATEGORIES, type KeyInput } from './shortcuts';

const key = (k: string, mods: Partial<KeyInput> = {}): KeyInput => ({ key: k, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods });
const ctrl = (k: string, more: Partial<KeyInput> = {}) => key(k, { ctrlKey: true, ...more });
const cmd = (k: string, more: Partial<KeyInput> = {}) => key(k, { metaKey: true, ...more });

describe('matchShortcut on Linux and Windows (mod = Control)', () => {
  it.each([
    [ctrl('Enter'), 'sendRequest'],
    [ctrl('Enter', { shiftKey: true }), 'openInNewTab'],
    [ctrl('s'), 'saveRequest'],
    [ctrl('S'), 'saveRequest'],
    [ctrl('w'), 'closeTab'],
    [ctrl('W', { shiftKey: true }), 'closeAllTabs'],
    [ctrl('o'), 'import'],
    [ctrl('e'), 'environments'],
    [ctrl(','), 'settings'],
    [ctrl('<', { shiftKey: true }), 'settings'],
    [ctrl('`'), 'toggleConsole'],
    [ctrl('Dead', { code: 'Backquote' }), 'toggleConsole'],
    [ctrl('f'), 'toggleFind'],
    [ctrl('K'), 'globalSearch'],
    [cmd('k'), null],
    [key('k'), null],
    [ctrl('k', { altKey: true }), null],
    [ctrl('k', { metaKey: true }), null],
    [ctrl('x'), null],
  ] as const)('%j → %s', (e, id) => {
    expect(matchShortcut(e, false)).toBe(id);
  });
});

describe('matchShortcut on macOS (mod = Command)', () => {
  it.each([
    [cmd('Enter'), 'sendRequest'],
    [cmd('w', { shiftKey: true }), 'closeAllTabs'],
    [cmd('w'), 'closeTab'],
    [ctrl('w'), null],
  ] as const)('%j → %s', (e, id) => {
    expect(matchShortcut(e, true)).toBe(id);
  });
});

describe('the table', () => {
  it('has each id once, keys for both platforms, and the three categories', () => {
    expect(new Set(SHORTCUTS.map((s) => s.id)).size).toBe(SHORTCUTS.length);
    expect(SHORTCUTS).toHaveLength(11);
    for (const s of SHORTCUTS) {
      expect(s.mac.startsWith('⌘')).toBe(true);
      expect(s.other.startsWith('Ctrl')).toBe(true);
      expect(SHORTCUT_CATEGORIES).toContain(s.category);
      expect(s.description.endsWith('.')).toBe(true);
    }
    expect(SHORTCUTS.filter((s) => s.category === 'Requests').map((s) => s.id)).toEqual(['sendRequest', 'saveRequest', 'openInNewTab']);
  });
  it.each([
    [{ platform: 'MacIntel' }, true],
    [{ platform: 'Linux x86_64', userAgent: 'Mac' }, false],
    [{ userAgentData: { platform: 'macOS' } }, true],
    [{ platform: '', userAgent: 'Mozilla/5.0 (iPad; CPU OS 17_0)' }, true],
    [{ platform: '', userAgent: 'Mozilla/5.0 (X11; Linux x86_64)' }, false],
  ])('isMacPlatform(%j) = %s', (nav, mac) => {
    expect(isMacPlatform(nav)).toBe(mac);
  });
  it.each([
    [ctrl('a'), true],
    [ctrl('A'), true],
    [ctrl('a', { shiftKey: true }), false],
    [ctrl('a', { altKey: true }), false],
    [key('a'), false],
  ])('select-all %j: %s', (e, yes) => {
    expect(isSelectAll(e, false)).toBe(yes);
  });
});
