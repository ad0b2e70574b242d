import { lazy } from 'react';

// Dialogs, pages and panels outside the core layout: each is its own module, fetched the first
// time it is shown (the bundle names each chunk after its module).

export const loadGlobalSearch = () => import('../features/search/GlobalSearch');

export const SettingsModal = lazy(() => import('../features/settings/SettingsModal'));
export const UpdateModal = lazy(() => import('../features/updater/UpdateModal'));
export const AboutModal = lazy(() => import('../features/about/AboutModal'));
export const GlobalSearch = lazy(loadGlobalSearch);
export const ImportModal = lazy(() => import('../features/import-export/ImportModal'));
export const CookieManagerModal = lazy(() => import('../features/cookies/CookieManagerModal'));
export const ConsolePanel = lazy(() => import('../features/console/ConsolePanel'));
export const CollectionRunnerLayout = lazy(() => import('../features/runner/CollectionRunnerLayout'));
export const ManageEnvironmentView = lazy(() => import('../features/environments/ManageEnvironmentView'));
export const ManageWorkspacePage = lazy(() => import('../features/workspace-page/ManageWorkspacePage'));
export const VaultPage = lazy(() => import('../features/vault/VaultPage'));

// The request views with their editors: after the first paint.
export const TabArea = lazy(() => import('../features/tabs/TabArea').then((m) => ({ default: m.TabArea })));
export const CollectionPage = lazy(() => import('../features/tabs/CollectionPage').then((m) => ({ default: m.CollectionPage })));
