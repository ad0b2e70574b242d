import { describe, expect, it } from 'vitest';
import { createAppStore } from '../../store/store';
import { replaceCollectionsState, replaceEnvironmentsState } from '../../store';
import { newCollection, newHttpRequest } from '../../model/defaults';
import { changedEntries, mergeRows, writeBackTestScriptVariables } from './writeBack';

describe('test-script writes after a single send', () => {
  it.each([
    [{ a: '1' }, { a: '1' }, []],
    [{ a: '1' }, { a: '2' }, [{ key: 'a', value: '2' }]],
    [{}, { n: 5, o: { x: [1] }, t: true, s: 'text', u: null }, [
      { key: 'n', value: '5' },
      { key: 'o', value: '{"x":[1]}' },
      { key: 't', value: 'true' },
      { key: 's', value: 'text' },
      { key: 'u', value: 'null' },
    ]],
  ])('changed entries of %j → %j', (before, after, writes) => {
    expect(changedEntries(before, after)).toEqual(writes);
  });

  it('merges into the first enabled row of a key, else adds a row', () => {
    const rows = [
      { id: '1', key: 'a', value: 'old', enabled: false },
      { id: '2', key: 'a', value: 'old2', enabled: true },
    ];
    const merged = mergeRows(rows as never, [{ key: 'a', value: 'new' }, { key: 'b', value: 'B' }]);
    expect(merged.map((r) => [r.key, r.value, r.enabled])).toEqual([['a', 'old', false], ['a', 'new', true], ['b', 'B', true]]);
    expect(rows[1]!.value).toBe('old2');
  });

  it('goes to the active environment and the request collection through their reducers', () => {
    const request = newHttpRequest({ id: 'r1', name: 'R' });
    const collection = { ...newCollection('ws', { id: 'c1', name: 'C' }), requests: [request], variables: [{ id: 'v', key: 'base', value: 'x', enabled: true }] };
    const store = createAppStore();
    store.dispatch(replaceCollectionsState({ collections: [collection as never] }));
    store.dispatch(
      replaceEnvironmentsState({
        environments: [{ id: 'e1', name: 'E', workspaceId: 'ws', variables: [{ id: 'ev', key: 'token', value: 'old', enabled: false }] } as never],
        activeEnvironmentId: 'e1',
        globalVariables: [],
      }),
    );
    writeBackTestScriptVariables(
      'r1',
      { environment: { token: 'old' }, collectionVariables: { base: 'x' } },
      { environment: { token: 'new', count: 3 }, collectionVariables: { base: 'x', seen: { ok: true } } },
      store,
    );
    const env = store.getState().environments.environments[0]!;
    expect(env.variables.map((v) => [v.key, v.value, v.enabled])).toEqual([['token', 'new', false], ['count', '3', true]]);
    const col = store.getState().collections.collections[0]!;
    expect(col.variables!.map((v) => [v.key, v.value])).toEqual([['base', 'x'], ['seen', '{"ok":true}']]);
  });
});
