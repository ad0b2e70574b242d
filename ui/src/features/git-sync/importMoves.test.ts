import { describe, expect, it } from 'vitest';
import type { Collection, Folder, Request } from '../../model/types';
import { followMoves } from './importMoves';

const r = (id: string): Request => ({ id, name: id, method: 'GET', url: `https://h/${id}`, params: [], headers: [], body: { type: 'none' } }) as Request;
const f = (id: string, requests: Request[] = [], folders: Folder[] = []): Folder => ({ id, name: id, requests, folders });
const c = (id: string, requests: Request[] = [], folders: Folder[] = []): Collection => ({ id, name: id, workspaceId: 'w', requests, folders });

/** Each request and folder as "parent/id", the collection's id as the root's parent. */
function shape(cs: readonly { id: string; requests?: Request[]; folders?: Folder[] }[]): string[] {
  const out: string[] = [];
  const walk = (t: { requests?: Request[]; folders?: Folder[] }, at: string) => {
    for (const x of t.requests ?? []) out.push(`${at}/${x.id}`);
    for (const x of t.folders ?? []) {
      out.push(`${at}/${x.id}/`);
      walk(x, x.id);
    }
  };
  for (const x of cs) walk(x, x.id);
  return out.sort();
}

const always = () => true;

describe('moves found in the sync folder', () => {
  const cases: { name: string; local: Collection[]; disk: Collection[]; follows?: () => boolean; want: string[]; moved: number }[] = [
    {
      name: 'a request into another folder',
      local: [c('c1', [r('a'), r('b')], [f('f1')])],
      disk: [c('c1', [r('b')], [f('f1', [r('a')])])],
      want: ['c1/b', 'c1/f1/', 'f1/a'],
      moved: 1,
    },
    {
      name: 'a request out of a folder into another collection',
      local: [c('c1', [], [f('f1', [r('a')])]), c('c2')],
      disk: [c('c1', [], [f('f1')]), c('c2', [r('a')])],
      want: ['c1/f1/', 'c2/a'],
      moved: 1,
    },
    {
      name: 'a request into a folder the program lacks: the folder is made (and its parent)',
      local: [c('c1', [r('a')])],
      disk: [c('c1', [], [f('n1', [], [f('n2', [r('a')])])])],
      want: ['c1/n1/', 'n1/n2/', 'n2/a'],
      moved: 1,
    },
    {
      name: 'a folder with what it holds into another folder',
      local: [c('c1', [], [f('f1', [r('a')], [f('f3', [r('b')])]), f('f2')])],
      disk: [c('c1', [], [f('f2', [], [f('f1', [r('a')], [f('f3', [r('b')])])])])],
      want: ['c1/f2/', 'f1/a', 'f1/f3/', 'f2/f1/', 'f3/b'],
      moved: 1,
    },
    {
      name: 'a file still at its old place besides a copy elsewhere: nothing moves',
      local: [c('c1', [r('a')], [f('f1')])],
      disk: [c('c1', [r('a')], [f('f1', [r('a')])])],
      want: ['c1/a', 'c1/f1/'],
      moved: 0,
    },
    {
      name: "the program's place is the newer one: it stays",
      local: [c('c1', [r('a')], [f('f1')])],
      disk: [c('c1', [], [f('f1', [r('a')])])],
      follows: () => false,
      want: ['c1/a', 'c1/f1/'],
      moved: 0,
    },
    {
      name: 'a folder and the folder inside it swap places',
      local: [c('c1', [], [f('f1', [], [f('f2', [r('a')])])])],
      disk: [c('c1', [], [f('f2', [r('a')], [f('f1')])])],
      want: ['c1/f2/', 'f2/a', 'f2/f1/'],
      moved: 2,
    },
    {
      name: 'a collection the folder does not hold is left alone',
      local: [c('c1', [r('a')]), c('c2', [r('z')])],
      disk: [c('c1', [r('a')])],
      want: ['c1/a', 'c2/z'],
      moved: 0,
    },
  ];
  it.each(cases)('$name', ({ local, disk, follows, want, moved }) => {
    const before = shape(local);
    const out = followMoves(local, disk, follows ?? always);
    expect(shape(out.collections)).toEqual(want);
    expect(out.moved).toBe(moved);
    // Every request the program held is still there, once.
    const ids = (cs: readonly Collection[]) => shape(cs).filter((x) => !x.endsWith('/')).map((x) => x.split('/')[1]).sort();
    expect(ids(out.collections)).toEqual(ids(local));
    expect(before).toEqual(shape(local));
  });

  it('keeps the objects of collections nothing moved in, and the moved request itself', () => {
    const a = r('a');
    const still = c('c2', [r('z')]);
    const local = [c('c1', [a], [f('f1')]), still];
    const out = followMoves(local, [c('c1', [], [f('f1', [r('a')])]), still], always);
    expect(out.collections[1]).toBe(still);
    expect(out.collections[0].folders[0].requests[0]).toBe(a);
    expect(followMoves(local, [c('c1', [a], [f('f1')])], always).collections[0]).toBe(local[0]);
  });

  it('a folder moved under its own child while the child stays is left in place', () => {
    const local = [c('c1', [], [f('f1', [r('a')], [f('f2')])])];
    // The folder puts f1 inside f2, but f2 is still found inside f1 as well (two copies): f2 stays, so f1 cannot go.
    const disk = [c('c1', [], [f('f2', [], [f('f1', [r('a')], [f('f2')])])])];
    const out = followMoves(local, disk, always);
    expect(shape(out.collections)).toEqual(['c1/f1/', 'f1/a', 'f1/f2/']);
  });
});
