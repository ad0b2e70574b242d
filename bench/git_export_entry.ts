// Entry of the git-folder export benchmark bundle (built for node by git_export_bench.mjs).
export { GitSyncManager } from '../ui/src/features/git-sync/gitSyncManager';
export { nativeStandIn } from '../ui/src/features/git-sync/gitSync.test-support';
