import {
  getStore,
  openModal,
  openTab,
  closeTab,
  importCollection,
  setSidebarActiveTab,
} from '../store';
import { sendRequestInTab } from '../features/send';
import { setShell } from '../store/shell';
import { newCollection, newGraphQLRequest, newHttpRequest } from '../model/defaults';
import { insideApplication, shellIpc } from '../bridge/ipc';
import { saveActiveTab, closeAll, openNewRequestTab, openSpecialTab, closeSpecialTab, openCollectionPage as openCollectionTab, showTabs as showTabView } from '../features/tabs';
import { startManualUpdateCheck } from '../features/updater';
import { zoomIn, zoomOut, resetZoom } from './zoom';
import { DOCS_URL, RELEASE_NOTES_URL } from './links';
import { desktopAPI } from '../bridge/desktopApi';

// What the menus, the shortcuts and the rail do. One function per action so that each way in
// behaves the same.

const ignore = () => {};

/** Runs a window or link command of the bridge; its failure is ignored. */
export function quietly(call: () => Promise<unknown> | unknown): void {
  if (!insideApplication()) return;
  try {
    Promise.resolve(call()).catch(ignore);
  } catch {
    /* ignored */
  }
}

const dispatch: ReturnType<typeof getStore>['dispatch'] = ((a: never) => getStore().dispatch(a)) as never;

export const showTabs = (): void => showTabView();

/** The rail's "HTTP": opened like a request chosen in the tree. */
export function newHttpRequestTab(): void {
  dispatch(openTab(newHttpRequest()));
  showTabs();
}

/** The menu's and the start page's "New Request": always a tab of its own, as the tab bar's button. */
export const newRequestInNewTab = (): void => openNewRequestTab();

export function newGraphQLRequestTab(): void {
  dispatch(openTab(newGraphQLRequest()));
  showTabs();
}

/** A new collection in the active workspace; from the rail it also shows the collections section. */
export function addNewCollection({ selectCollections = false } = {}): void {
  const ws = getStore().getState().workspaces.activeId;
  dispatch(importCollection(newCollection(ws)));
  if (selectCollections) dispatch(setSidebarActiveTab('collections'));
}

export function closeActiveTab(): void {
  const id = getStore().getState().tabs.activeTabId;
  if (id) dispatch(closeTab(id));
}

export function closeAllTabsAction(): void {
  closeAll();
}

export function sendActiveTab(): void {
  const id = getStore().getState().tabs.activeTabId;
  if (id) void dispatch(sendRequestInTab(id));
}

/** Saves the active tab unless it shows an example. */
export function saveActiveRequest(): void {
  const s = getStore().getState();
  const tab = s.tabs.activeTabId ? s.tabs.tabsById[s.tabs.activeTabId] : undefined;
  if (!tab || tab.exampleId) return;
  saveActiveTab();
}

export const openSettings = () => void dispatch(openModal('settings'));
export const openImport = () => void dispatch(openModal('import'));
export const openCookies = () => void dispatch(openModal('cookies'));
export const openAbout = () => setShell({ aboutOpen: true });
export const toggleSearch = () => setShell((s) => ({ searchOpen: !s.searchOpen }));
export const toggleSidebar = () => setShell((s) => ({ sidebarOpen: !s.sidebarOpen }));
export const toggleConsole = () => setShell((s) => ({ consoleOpen: !s.consoleOpen }));
export const showEnvironmentManager = () => void dispatch(setSidebarActiveTab('environment'));

/** The workspace page, on the given section. */
export function openWorkspacePage(section: 'environments' | 'git' | null = null): void {
  dispatch(openModal('manage-workspace'));
  setShell({ workspacePageSection: section });
  openSpecialTab('manage-workspace');
}

export function closeWorkspacePage(): void {
  closeSpecialTab('manage-workspace');
  setShell({ workspacePageSection: null });
}

export function openVault(): void {
  dispatch(openModal('vault'));
  openSpecialTab('vault');
}

export const closeVault = (): void => closeSpecialTab('vault');

export const openCollectionPage = (collectionId: string): void => openCollectionTab(collectionId);

/** A rail section; "git" is not kept and opens the workspace page on its git section instead. */
export function chooseRailSection(section: string): void {
  if (section === 'git') {
    dispatch(setSidebarActiveTab('collections'));
    openWorkspacePage('git');
    return;
  }
  dispatch(setSidebarActiveTab(section));
}

export const doZoomIn = () => void zoomIn();
export const doZoomOut = () => void zoomOut();
export const doResetZoom = () => void resetZoom();

export const openDocs = () => quietly(() => desktopAPI.openExternal(DOCS_URL));
export const openReleaseNotes = () => quietly(() => desktopAPI.openExternal(RELEASE_NOTES_URL));
export const checkForUpdates = () => startManualUpdateCheck();

export function toggleFullscreen(): void {
  const ipc = shellIpc();
  if (ipc) {
    ipc.invoke('toggle_fullscreen', {}).catch(ignore);
    return;
  }
  if (document.fullscreenElement) document.exitFullscreen().catch(ignore);
  else document.documentElement.requestFullscreen().catch(ignore);
}

