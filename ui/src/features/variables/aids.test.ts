import { describe, expect, it } from 'vitest';
import {
  applyFieldCompletion,
  applyUrlCompletion,
  buildLookups,
  canQuickAdd,
  classifyReference,
  fieldCompletions,
  openReference,
  overlayHtml,
  urlCompletions,
  variablesDialogModel,
} from './aids';
import { exportVariablesJson, importVariablesJson, IMPORT_NOT_ARRAY, importedToast } from './variablesFile';
import type { Request } from '../../model/types';
import { listAvailableVariables } from '../../request/variables/resolver';

const environment = {
  variables: [
    { id: '1', key: 'host', value: 'h' },
    { id: '2', key: 'off', value: 'x', enabled: false },
    { id: '3', key: 'token', value: 's3cret', type: 'secret' as const },
    { id: '4', key: 'empty', value: '' },
    { id: '5', key: 'Bar', value: 'b' },
  ],
};
const collectionVariables = [{ id: '6', key: 'col', value: 'c' }, { id: '7', key: 'host', value: 'ch' }, { id: '8', key: 'basket', value: 'k' }];
const vaultSecrets = [{ key: 'api', enabled: true }, { key: 'old', enabled: false }];
const lookups = buildLookups({ environment, collectionVariables, vaultSecrets });

describe('reference colours', () => {
  it.each<[string, boolean, string, string]>([
    ['$guid', false, 'dynamic', 'Dynamic — resolved at send time'],
    ['vault:api', false, 'vault', 'Vault secret: api'],
    ['vault:old', false, 'unresolved', 'Unresolved — double-click to add'],
    ['host', false, 'environment', 'h (env)'],
    ['token', false, 'environment', '•••• (env)'],
    ['col', false, 'collection', 'c (collection)'],
    ['empty', false, 'unresolved', 'Unresolved — double-click to add'],
    ['off', false, 'unresolved', 'Unresolved — double-click to add'],
    ['off', true, 'environment', 'x (env)'],
  ])('%s (url bar %s)', (name, url, kind, tooltip) => {
    expect(classifyReference(name, lookups, url)).toEqual({ kind, tooltip });
  });

  it('escapes the overlay text so imported markup stays text', () => {
    const html = overlayHtml('<img src=x onerror=alert(1)>&"\'{{host}}{{<b>}}', lookups);
    expect(html).toBe('&lt;img src=x onerror=alert(1)&gt;&amp;&quot;&#39;<span class="var-ref var-environment" title="h (env)">{{host}}</span><span class="var-ref var-unresolved" title="Unresolved — double-click to add">{{&lt;b&gt;}}</span>');
    expect(overlayHtml('{{host}}', lookups, true)).not.toContain('title=');
  });
});

describe('field completion', () => {
  const available = listAvailableVariables(environment, collectionVariables, []);
  it('opens after {{ with no }} after it', () => {
    expect(openReference('a {{ba')).toEqual({ from: 2, query: 'ba' });
    expect(openReference('a {{b}} c')).toBeNull();
    expect(openReference('plain')).toBeNull();
  });
  it('lists keys containing the text, whatever the case, with badges and masks', () => {
    expect(fieldCompletions('ba', available).map((i) => [i.key, i.badge])).toEqual([['basket', 'C'], ['Bar', 'E']]);
    expect(fieldCompletions('tok', available)[0]).toMatchObject({ secret: true, detail: '••••' });
  });
  it('replaces from {{ to the caret and keeps the rest', () => {
    expect(applyFieldCompletion('x {{ba tail', 6, 2, 'basket')).toEqual({ text: 'x {{basket}} tail', caret: 12 });
  });
  it('offers quick add only for unknown plain names', () => {
    expect([canQuickAdd('nope', available), canQuickAdd('host', available), canQuickAdd('$x', available), canQuickAdd('vault:z', available)]).toEqual([true, false, false, false]);
  });
});

describe('URL completion', () => {
  const scope = { environment, collectionVariables, vaultSecrets };
  it('lists generators starting with the text after $', () => {
    expect(urlCompletions('$gu', scope).map((i) => i.label)).toEqual(['$guid']);
    expect(urlCompletions('$random', scope).length).toBeGreaterThan(50);
  });
  it('lists environment, then collection keys the environment lacks, then vault names', () => {
    expect(urlCompletions('', scope).map((i) => i.label)).toEqual(['host', 'off', 'token', 'empty', 'Bar', 'col', 'basket', 'vault:api']);
    expect(urlCompletions('b', scope).map((i) => i.label)).toEqual(['Bar', 'basket']);
    expect(urlCompletions('v', scope)).toEqual([{ label: 'vault:api', detail: '••••••', kind: 'vault' }]);
  });
  it('swallows a }} or } right after the caret', () => {
    expect(applyUrlCompletion('a/{{$gu}}/b', 7, 2, '$guid')).toEqual({ text: 'a/{{$guid}}/b', caret: 11 });
    expect(applyUrlCompletion('{{ho}', 4, 0, 'host')).toEqual({ text: '{{host}}', caret: 8 });
    expect(applyUrlCompletion('{{ho', 4, 0, 'host')).toEqual({ text: '{{host}}', caret: 8 });
  });
});

describe('Variables dialog', () => {
  it('sorts referenced names into environment, collection and unresolved', () => {
    const request = {
      id: 'r', name: 'r', method: 'GET', url: '{{ host }}/{{$guid}}/{{vault:api}}', params: [{ id: 'p', key: 'k', value: '{{col}}', enabled: true }],
      headers: [{ id: 'h', key: 'X', value: '{{missing}}', enabled: false }], body: { type: 'raw', subType: 'json', content: '{"a":"{{off}}"}' },
    } as Request;
    const model = variablesDialogModel(request, environment, collectionVariables);
    expect(model.environmentRows.map((v) => v.key)).toEqual(['host', 'off']);
    expect(model.collectionRows.map((v) => v.key)).toEqual(['col', 'host']);
    expect(model.unresolved).toEqual(['missing']);
  });
});

describe('variables file', () => {
  it('exports with secret values blanked', () => {
    const out = JSON.parse(exportVariablesJson([{ id: 'a', key: 'k', value: 'v', type: 'secret', initialValue: 'i' }]));
    expect(out).toEqual([{ id: 'a', key: 'k', value: '', initialValue: '', enabled: true, type: 'secret' }]);
  });
  it('imports an array and rejects anything else', () => {
    const rows = importVariablesJson('[{"key":"a","value":1,"enabled":false,"type":"x","description":"d"},{"id":"i","type":"secret"}]');
    expect(rows[0]).toMatchObject({ key: 'a', value: '', enabled: false, type: 'default', description: 'd' });
    expect(rows[1]).toMatchObject({ id: 'i', key: '', type: 'secret', enabled: true });
    expect(() => importVariablesJson('{"a":1}')).toThrow(IMPORT_NOT_ARRAY);
    expect(() => importVariablesJson('{')).toThrow(/^Import failed: /);
    expect([importedToast(1), importedToast(2)]).toEqual(['Imported 1 variable.', 'Imported 2 variables.']);
  });
});
