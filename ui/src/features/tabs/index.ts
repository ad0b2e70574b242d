export { TabArea } from './TabArea';
export { TabBar } from './TabBar';
export { saveActiveTab, closeTabAsking, closeAll } from './commands';
