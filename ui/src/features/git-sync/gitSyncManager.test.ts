import { describe, expect, it } from 'vitest';
import type { Workspace } from '../../model/types';
import { configFromWorkspace, GitSyncManager, hasLocalEdits, parseCommits } from './gitSyncManager';

describe('sync manager rules', () => {
  it.each([
    [' M collections/a.json', true],
    ['M  collections/a.json', true],
    [' D environments/e.json', true],
    ['MM x', true],
    ['?? new.json', false],
    ['A  added.json', false],
    ['', false],
  ])('status line %j counts as an edit: %s', (line, edit) => expect(hasLocalEdits(`?? other\n${line}`)).toBe(edit));

  it('splits log lines at the unit separator', () => {
    expect(parseCommits('abc\u001ffix: a|b\u001fAnn\u001f2026-01-02 10:00:00 +0000\n\n')).toEqual([{ hash: 'abc', message: 'fix: a|b', author: 'Ann', date: '2026-01-02 10:00:00 +0000' }]);
  });

  it('reads the configuration over the defaults', () => {
    expect(configFromWorkspace({ id: 'w', name: 'W' })).toBeNull();
    expect(configFromWorkspace({ id: 'w', name: 'W', gitConfig: { enabled: true, localRepoPath: '  ', remoteUrl: '', branch: '', gitPath: '', lastSync: 0, syncInterval: 'change' } })).toEqual({
      branch: 'main',
      gitPath: 'git',
      localRepoPath: '~/.tolvek-data',
    });
  });

  it('asks git again except on automatic runs with a git path found to run before', async () => {
    const asked: string[] = [];
    let works = true;
    (globalThis as unknown as { window: unknown }).window = { desktopAPI: { gitCheckAvailable: async (p: string) => (asked.push(p), { ok: true, data: works }) } };
    let ws: Workspace = { id: 'w', name: 'W', gitConfig: { enabled: true, localRepoPath: '/tmp/x', remoteUrl: '', branch: 'main', gitPath: 'git', lastSync: 0, syncInterval: 'change' } };
    const m = new GitSyncManager({ workspace: () => ws, collections: () => [], environments: () => [], setGitConfig: () => {}, log: () => {} });
    const steps: [string, boolean, boolean, number, boolean][] = [
      // [git path, automatic run, git would answer, checks made so far, ready]
      ['git', true, true, 1, true],
      ['git', true, true, 1, true],
      ['git', false, true, 2, true],
      ['/opt/git', true, true, 3, true],
      // Not asked again: an export that then cannot start git reports its own error.
      ['/opt/git', true, false, 3, true],
      ['git', true, false, 4, false],
      ['git', true, true, 5, true],
    ];
    for (const [gitPath, automatic, answers, checks, ready] of steps) {
      works = answers;
      ws = { ...ws, gitConfig: { ...ws.gitConfig!, gitPath } };
      expect(await m.initializeFromSettings(automatic), `${gitPath} automatic=${automatic}`).toBe(ready);
      expect(asked.length, `${gitPath} automatic=${automatic}`).toBe(checks);
    }
  });
});
