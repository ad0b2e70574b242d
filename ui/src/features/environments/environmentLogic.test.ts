import { describe, expect, it } from 'vitest';
import {
  activeAfterDelete,
  environmentFromFile,
  filterEnvironments,
  hexToHue,
  hueToHex,
  importedName,
  INVALID_ENV_FILE,
  uniqueEnvironmentId,
} from './environmentLogic';
import type { Environment } from '../../model/types';

describe('hue slider colours', () => {
  it.each([
    [0, '#ff0000'],
    [60, '#ffff00'],
    [120, '#00ff00'],
    [180, '#00ffff'],
    [240, '#0000ff'],
    [300, '#ff00ff'],
    [30, '#ff8000'],
    [359, '#ff0004'],
  ])('hue %i gives %s', (hue, hex) => expect(hueToHex(hue)).toBe(hex));

  it.each([
    ['#ff0000', 0],
    ['#00ff00', 120],
    ['#0000ff', 240],
    ['#3b82f6', 217],
    [undefined, 200],
    ['red', 200],
  ])('slider starts at the hue of %s', (hex, hue) => expect(hexToHue(hex as string | undefined)).toBe(hue));

  it('round-trips every slider position', () => {
    for (let h = 0; h < 360; h += 7) expect(hexToHue(hueToHex(h))).toBe(h);
  });
});

describe('names and ids', () => {
  it('imports beside taken names', () => {
    expect(importedName('Staging', ['Dev'])).toBe('Staging');
    expect(importedName('Staging', ['Staging'])).toBe('Staging (Imported)');
    expect(importedName('Staging', ['Staging', 'Staging (Imported)'])).toBe('Staging (Imported 1)');
    expect(importedName('Staging', ['Staging', 'Staging (Imported)', 'Staging (Imported 1)'])).toBe('Staging (Imported 2)');
  });

  it('never reuses an environment id', () => {
    expect(uniqueEnvironmentId(5, [])).toBe('env-5');
    expect(uniqueEnvironmentId(5, ['env-5'])).toBe('env-5-2');
    expect(uniqueEnvironmentId(5, ['env-5', 'env-5-2'])).toBe('env-5-3');
  });

  it('filters by name, case-insensitively', () => {
    const list = [{ name: 'Prod' }, { name: 'staging' }, { name: 'Production EU' }];
    expect(filterEnvironments(list, 'PROD').map((e) => e.name)).toEqual(['Prod', 'Production EU']);
    expect(filterEnvironments(list, '  ')).toHaveLength(3);
  });

  it('activates the first remaining environment of the list when the active one goes', () => {
    const list = [{ id: 'a' }, { id: 'b' }, { id: 'c' }] as Environment[];
    expect(activeAfterDelete(list, 'a', 'a')).toBe('b');
    expect(activeAfterDelete(list, 'b', 'a')).toBe('a');
    expect(activeAfterDelete([{ id: 'a' }] as Environment[], 'a', 'a')).toBeNull();
  });
});

describe('environment file', () => {
  const opts = { id: 'env-1', workspaceId: 'ws-1', existingNames: ['Staging'], makeId: () => 'v' };
  const file = (extra: object) => JSON.stringify({ _tolvek_variable_scope: 'environment', ...extra });

  it('builds the record with defaults for missing fields', () => {
    const env = environmentFromFile(
      file({ name: 'Staging', color: '#ef4444', values: [{ key: 'host', value: 'x' }, { key: 'tok', value: 's', type: 'secret', enabled: false }, {}] }),
      opts,
    );
    expect(env).toEqual({
      id: 'env-1',
      name: 'Staging (Imported)',
      workspaceId: 'ws-1',
      color: '#ef4444',
      variables: [
        { id: 'v', key: 'host', value: 'x', type: 'text', enabled: true },
        { id: 'v', key: 'tok', value: 's', type: 'secret', enabled: false },
        { id: 'v', key: '', value: '', type: 'text', enabled: true },
      ],
    });
  });

  it('names a nameless file and leaves the colour out when the file has none', () => {
    const env = environmentFromFile(file({ color: null }), opts);
    expect(env.name).toBe('Imported Environment');
    expect('color' in env).toBe(false);
    expect(env.variables).toEqual([]);
  });

  it.each([
    ['no scope', JSON.stringify({ name: 'x', values: [] })],
    ['another scope', JSON.stringify({ _tolvek_variable_scope: 'collection' })],
    ['an array', '[]'],
    ['null', 'null'],
  ])('refuses a file with %s', (_label, text) => expect(() => environmentFromFile(text, opts)).toThrow(INVALID_ENV_FILE));

  it('reports text that is not JSON as a parse failure', () => expect(() => environmentFromFile('{oops', opts)).toThrow(SyntaxError));
});
