export { TabArea } from './TabArea';
export { TabBar, openNewRequestTab } from './TabBar';
export { CollectionPage } from './CollectionPage';
export { saveActiveTab, closeTabAsking, closeAll } from './commands';
export { saveTab } from './saveFlow';
export { openSpecialTab, openCollectionPage, closeSpecialTab, showTabs } from './specialTabs';
export { exportCollectionWithNotice, exportFolderWithNotice, exportRequestWithNotice } from './exportActions';
