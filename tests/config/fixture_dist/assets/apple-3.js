export default "apple";
