import { describe, expect, it } from 'vitest';
import { configFromWorkspace, hasLocalEdits, parseCommits } from './gitSyncManager';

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
});
