import { describe, expect, it } from 'vitest';
import { createVariableMap, EXPANSION_LIMIT_MESSAGE, listAvailableVariables, resolveVariables } from './resolver';

const row = (key: string, value: string, enabled = true) => ({ id: key, key, value, enabled });
const env = (...rows: ReturnType<typeof row>[]) => ({ variables: rows });
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('resolveVariables', () => {
  const cases: [string, string, Parameters<typeof resolveVariables>[1], Parameters<typeof resolveVariables>[2], Parameters<typeof resolveVariables>[3], string][] = [
    ['plain name', 'http://{{host}}/x', env(row('host', 'h')), [], { globalVariables: [] }, 'http://h/x'],
    ['inner spaces trimmed', '{{ host }}', env(row('host', 'h')), [], { globalVariables: [] }, 'h'],
    ['empty braces are no reference', '{{}}', env(row('', 'x')), [], { globalVariables: [] }, '{{}}'],
    ['name may not hold }', '{{a}b}}', env(row('a', 'A'), row('a}b', 'X')), [], { globalVariables: [] }, '{{a}b}}'],
    ['unresolved kept byte for byte', 'x{{  nope }}y', env(), [], { globalVariables: [] }, 'x{{  nope }}y'],
    ['text without {{ unchanged', 'a }} b', env(), [], { globalVariables: [] }, 'a }} b'],
    ['environment beats collection and global', '{{k}}', env(row('k', 'env')), [row('k', 'col')], { globalVariables: [row('k', 'glob')] }, 'env'],
    ['collection beats global', '{{k}}', env(), [row('k', 'col')], { globalVariables: [row('k', 'glob')] }, 'col'],
    ['data row beats environment', '{{k}}', env(row('k', 'env')), [], { globalVariables: [], dataVariables: { k: 'data' } }, 'data'],
    ['local beats data row', '{{k}}', env(), [], { globalVariables: [], dataVariables: { k: 'data' }, localVariables: { k: 'local' } }, 'local'],
    ['disabled environment row does not resolve', '{{k}}', env(row('k', 'env', false)), [row('k', 'col')], { globalVariables: [] }, 'col'],
    ['global as plain object counts every entry', '{{k}}', env(), [], { globalVariables: { k: 7 } }, '7'],
    ['missing value becomes empty', '[{{k}}]', { variables: [{ id: '1', key: 'k', value: undefined as unknown as string }] }, [], { globalVariables: [] }, '[]'],
    ['four-level chain stops at depth 3', '{{a}}', env(row('a', '{{b}}'), row('b', '{{c}}'), row('c', '{{d}}'), row('d', '{{e}}'), row('e', 'E')), [], { globalVariables: [] }, '{{e}}'],
    ['self reference expands once', '{{a}}', env(row('a', 'x{{a}}')), [], { globalVariables: [] }, 'xx{{a}}'],
    ['two-name cycle', '{{a}}', env(row('a', '{{b}}'), row('b', '{{a}}')), [], { globalVariables: [] }, '{{b}}'],
    ['user $guid hides the generator', '{{$guid}}', env(), [row('$guid', 'mine')], { globalVariables: [] }, 'mine'],
    ['unknown generator stays', '{{$Guid}}', env(), [], { globalVariables: [] }, '{{$Guid}}'],
    ['generators off', '{{$guid}}', env(), [], { globalVariables: [], resolveDynamic: false }, '{{$guid}}'],
    ['vault reference is left for the vault', '{{vault:x}}', env(), [], { globalVariables: [] }, '{{vault:x}}'],
    ['null text', null as unknown as string, env(), [], { globalVariables: [] }, ''],
  ];
  it.each(cases)('%s', (_n, text, e, c, o, want) => {
    expect(resolveVariables(text, e, c, o)).toBe(want);
  });

  it('calls a generator anew for every occurrence and never expands its output', () => {
    const out = resolveVariables('{{$guid}} {{$guid}}', env(), [], { globalVariables: [] }).split(' ');
    expect(out[0]).toMatch(UUID);
    expect(out[1]).toMatch(UUID);
    expect(out[0]).not.toBe(out[1]);
  });

  it('resolves generators nested in variable values, each anew', () => {
    const out = resolveVariables('{{id}}|{{id}}', env(row('id', '{{$guid}}')), [], { globalVariables: [] }).split('|');
    expect(out[0]).toMatch(UUID);
    expect(out[0]).not.toBe(out[1]);
  });

  it('stops an expansion past 16 MiB with a clear error', () => {
    const big = 'x'.repeat(1000);
    const bomb = env(row('a', '{{b}}'.repeat(1000)), row('b', '{{c}}'.repeat(1000)), row('c', big));
    expect(() => resolveVariables('{{a}}', bomb, [], { globalVariables: [] })).toThrow(EXPANSION_LIMIT_MESSAGE);
  });

  it('lets a large typed text through when substitution adds little', () => {
    const text = 'y'.repeat(17 * 1024 * 1024) + '{{k}}';
    expect(resolveVariables(text, env(row('k', 'v')), [], { globalVariables: [] }).endsWith('yv')).toBe(true);
  });

  it('exposes raw values and a snapshot', () => {
    const m = createVariableMap(env(row('a', '{{b}}'), row('b', 'B')), [], { globalVariables: [] });
    expect(m.resolveValue('a')).toBe('{{b}}');
    expect(m.snapshot()).toEqual({ a: '{{b}}', b: 'B' });
  });
});

describe('listAvailableVariables', () => {
  it('lists enabled global, collection and environment rows, later sources replacing', () => {
    const list = listAvailableVariables(
      { variables: [{ id: '1', key: 'k', value: 'e', type: 'secret' }, { id: '2', key: 'off', value: 'x', enabled: false }] },
      [{ id: '3', key: 'k', value: 'c' }, { id: '4', key: 'c', value: 'cv', description: 'd' }],
      [{ id: '5', key: 'g', value: 'gv' }],
    );
    expect(list).toEqual([
      { key: 'g', value: 'gv', source: 'global', type: 'default' },
      { key: 'c', value: 'cv', source: 'collection', type: 'default', description: 'd' },
      { key: 'k', value: 'e', source: 'environment', type: 'secret' },
    ]);
  });
});

describe('vault hook', () => {
  it('asks the hook with the target URL; an unanswered reference stays', () => {
    const asked: string[] = [];
    const out = resolveVariables('{{vault:a}}-{{ vault:b }}', { variables: [] }, [], {
      globalVariables: [],
      targetUrl: 'https://t/',
      vaultLookup: (name, target) => {
        asked.push(name + '@' + target);
        return name === 'a' ? 'A' : undefined;
      },
    });
    expect(out).toBe('A-{{ vault:b }}');
    expect(asked).toEqual(['a@https://t/', 'b@https://t/']);
  });
});
