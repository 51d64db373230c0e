export default "Zeta";
