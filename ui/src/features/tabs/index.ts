// The request views (TabArea, CollectionPage) are not exported here: the shell loads them on demand,
// so the editors they hold stay out of the first screen's script.
export { TabBar, openNewRequestTab } from './TabBar';
export { saveActiveTab, closeTabAsking, closeAll } from './commands';
export { saveTab } from './saveFlow';
export { openSpecialTab, openCollectionPage, closeSpecialTab, showTabs, showView } from './specialTabs';
export { exportCollectionWithNotice, exportFolderWithNotice, exportRequestWithNotice } from './exportActions';
export { LocationDialog } from './LocationDialog';
