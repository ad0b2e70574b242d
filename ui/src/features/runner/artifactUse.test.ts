import { describe, expect, it } from 'vitest';
import { artifactInUse } from './artifactUse';
import type { Collection } from '../../model/types';

type State = Parameters<typeof artifactInUse>[0];

const withBody = (artifactId: string) => ({ status: 200, statusText: 'OK', headers: {}, body: { artifactId }, time: 1, size: 1 });

function state(o: { tabArtifact?: string; exampleArtifact?: string }): State {
  const collection = {
    id: 'c',
    name: 'C',
    workspaceId: 'w',
    folders: [
      {
        id: 'f',
        name: 'F',
        folders: [],
        requests: [
          {
            id: 'r',
            name: 'R',
            method: 'GET',
            url: 'http://h/',
            params: [],
            headers: [],
            body: { type: 'none' },
            examples: o.exampleArtifact ? [{ id: 'e', name: 'E', response: withBody(o.exampleArtifact) }] : [],
          },
        ],
      },
    ],
    requests: [],
  } as unknown as Collection;
  return {
    tabs: { tabsById: o.tabArtifact ? { t: { response: { body: { artifactId: o.tabArtifact } } } } : {} },
    collections: { collections: [collection] },
  } as unknown as State;
}

describe('an artifact still shown outside the runner', () => {
  it.each([
    ['shown in an open tab', state({ tabArtifact: 'a1' }), true],
    ['kept by an example in a folder', state({ exampleArtifact: 'a1' }), true],
    ['shown nowhere (another artifact is)', state({ tabArtifact: 'a2', exampleArtifact: 'a3' }), false],
  ])('%s', (_name, s, expected) => {
    expect(artifactInUse(s, 'a1')).toBe(expected);
  });
});
